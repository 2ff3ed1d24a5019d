#pragma once
// The answer to "is this folder a repository I can review?": where its
// working tree starts, what is checked out, and whether anything is uncommitted.
#include <string>

namespace kestrelwood::repository {

struct RepositoryInfo {
  std::string path;           // top of the working tree
  std::string currentBranch;  // e.g. "main", "feature/x", or "HEAD (detached at 1a2b3c4)"
  bool isDirty = false;       // staged, unstaged or untracked changes (ignored files do not count)
};

/// Validates `folder` (the top of a working tree or any folder inside one).
/// Throws ReviewError(BadRequest) naming why the folder cannot be reviewed.
RepositoryInfo validateRepository(const std::string& folder);

}  // namespace kestrelwood::repository
