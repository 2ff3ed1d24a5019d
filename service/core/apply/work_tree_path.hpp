#pragma once
// A file named relative to the top of a working tree, reached one folder at
// a time without following any symbolic link, so what is read and later
// replaced is the file inside the tree and nothing a link points at.
#include <sys/types.h>

#include <string>

#include "service/core/file_descriptor.hpp"

namespace kestrelwood::apply {

/// What a regular file held when it was read.
struct FileSnapshot {
  std::string bytes;
  mode_t permissions = 0;  // the permission bits (and set-id/sticky bits) only
};

/// A regular file inside a working tree, held as its open folder plus its name.
/// Every refusal throws ReviewError(BadRequest) with a sentence naming the reason.
class WorkTreeFile {
 public:
  /// Refuses an empty path, a NUL byte, an absolute path, an empty, "." or ".."
  /// component, anything under .git (in any case), a symbolic link at any
  /// component (the last included), a missing file and anything but a regular file.
  static WorkTreeFile open(const std::string& workTree, const std::string& relativePath);

  /// Reads the file again without following a link; refuses when it is no
  /// longer a regular file.
  FileSnapshot read() const;

  int folder() const { return folder_.get(); }
  const std::string& name() const { return name_; }
  const std::string& relativePath() const { return relativePath_; }

 private:
  WorkTreeFile(FileDescriptor folder, std::string name, std::string relativePath);
  FileDescriptor folder_;
  std::string name_;
  std::string relativePath_;
};

}  // namespace kestrelwood::apply
