#pragma once
// A file named relative to the top of a working tree, reached through the
// file-system unit (one folder at a time, no symbolic link followed, nothing
// under .git), so what is read and later replaced is the file inside the
// tree and nothing a link points at. This file holds the apply's own
// sentences for every refusal.
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "service/core/file_descriptor.hpp"
#include "service/core/files/file_tree.hpp"

namespace kestrelwood::apply {

using files::FileSnapshot;

/// A regular file inside a working tree, held as its open folder plus its name.
/// Every refusal throws ReviewError(BadRequest) with a sentence naming the reason.
class WorkTreeFile {
 public:
  /// Refuses an empty path, a NUL byte, an absolute path, an empty, "." or ".."
  /// component, anything under .git (in any case), a symbolic link at any
  /// component (the last included), a missing file and anything but a regular file.
  static WorkTreeFile open(const files::FileTree& tree, const std::string& relativePath);

  /// Reads the file again without following a link; refuses when it is no
  /// longer a regular file.
  FileSnapshot read() const;

  /// Replaces the file atomically (see files::TreeFile::replace); false, with
  /// the sentence in `failure`, when it could not be written.
  bool replace(std::string_view bytes, mode_t permissions, std::string& failure);

  const std::string& relativePath() const { return file_->relativePath(); }

 private:
  explicit WorkTreeFile(std::unique_ptr<files::TreeFile> file) : file_(std::move(file)) {}
  std::unique_ptr<files::TreeFile> file_;
};

/// The working tree at `workTree` as a tree of files; throws
/// ReviewError(BadRequest) when it cannot be opened.
std::unique_ptr<files::FileTree> openWorkTreeFiles(const std::string& workTree);

}  // namespace kestrelwood::apply
