#pragma once
// The spelling of a path below a tree's top, checked before anything is
// opened: relative, each folder named once, nothing under git's own folder.
#include <string>
#include <string_view>
#include <vector>

#include "service/core/files/file_status.hpp"

namespace kestrelwood::files {

/// Refuses an empty path, a NUL byte, an absolute path, a "..", empty or "."
/// component, and a ".git" component in any letter case (on a
/// case-insensitive file system ".GIT" is the same folder).
FileStatus checkTreePath(std::string_view relative);

/// The '/'-separated components of `relative`, empty ones included.
std::vector<std::string> treePathParts(std::string_view relative);

/// Whether `part` is ".git" in any letter case.
bool isGitFolderName(std::string_view part);

}  // namespace kestrelwood::files
