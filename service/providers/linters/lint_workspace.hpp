#pragma once
// A private scratch folder for the linters: copies of the reviewed versions
// of changed files at their relative paths, so that no linter ever runs in
// (or writes to) the user's working tree. One per review; not shared
// between threads while files are being written, read-only afterwards.
#include <string>
#include <string_view>

#include "service/core/files/scratch_folder.hpp"

namespace kestrelwood::providers {

/// Whether `relative` can only name something inside a folder: not empty,
/// not absolute, no empty, "." or ".." component, no NUL byte.
bool isContainedRelativePath(std::string_view relative);

class LintWorkspace {
 public:
  /// Makes a fresh folder with mkdtemp under $TMPDIR (when it is an
  /// absolute path) or /tmp, mode 0700. Throws std::system_error when it
  /// cannot. The folder and everything in it go with the workspace, links
  /// not followed.
  LintWorkspace();
  LintWorkspace(const LintWorkspace&) = delete;
  LintWorkspace& operator=(const LintWorkspace&) = delete;

  const std::string& path() const { return folder_.path(); }

  /// Writes `text` as the new file `relative` (mode 0600), making its
  /// folders (mode 0700) on the way; every step is taken below the folder's
  /// own descriptor without following links (files::FileTree::create).
  /// False, with nothing written, when the path is not contained or the
  /// file cannot be made (it exists already, a folder in its path is a
  /// file, ...).
  bool write(std::string_view relative, std::string_view text);

 private:
  files::ScratchFolder folder_;
};

}  // namespace kestrelwood::providers
