#pragma once
// The one way the service touches files below a folder it does not own
// outright (a working tree, a linters' scratch copy): every component of a
// path is opened without following a symbolic link, holding descriptors and
// never names, nothing under .git is reached, a file is read only when it is
// regular and replaced only through a temporary file renamed into place.
// A FileTree is on disk (openDiskTree) or in memory (MemoryTree, for tests).
// Thread: a tree and its files may be used from one thread at a time; two
// trees on the same folder may be used from two threads.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "service/core/files/file_status.hpp"

namespace kestrelwood::files {

/// What a regular file held when it was read.
struct FileSnapshot {
  std::string bytes;
  mode_t permissions = 0;  // the permission bits (and set-id/sticky bits) only
};

/// No size limit for a read.
inline constexpr std::uint64_t kAnySize = UINT64_MAX;

/// A regular file below a tree's top, held as its open folder plus its name:
/// should a folder on its path be swapped for a link later, the file's own
/// folder is still the one that was walked to, and no link is followed.
class TreeFile {
 public:
  virtual ~TreeFile() = default;
  /// Reads the file again without following a link (non-blocking, so a
  /// FIFO put in its place does not hang); NotRegular when it is no longer
  /// a regular file, TooLarge past `maxBytes` (then `out.bytes` is partial).
  virtual FileStatus read(FileSnapshot& out, std::uint64_t maxBytes = kAnySize) const = 0;
  /// Replaces the file so that any moment leaves the old or the new bytes,
  /// never a mix: a temporary file in the same folder is written, flushed,
  /// given `permissions` and renamed over the name (a link there is
  /// replaced, never written through). On failure the temporary file is
  /// gone and the old file intact.
  virtual FileStatus replace(std::string_view bytes, mode_t permissions) = 0;
  const std::string& relativePath() const { return relativePath_; }

 protected:
  explicit TreeFile(std::string relativePath) : relativePath_(std::move(relativePath)) {}

 private:
  std::string relativePath_;
};

class FileTree {
 public:
  virtual ~FileTree() = default;

  /// Opens the regular file `relative` (checked by checkTreePath first).
  /// Refuses a link on any component, a component before the last that is
  /// not a folder, a missing file and anything but a regular file.
  virtual FileStatus open(std::string_view relative, std::unique_ptr<TreeFile>& file) const = 0;

  /// open() and read() in one step.
  FileStatus read(std::string_view relative, FileSnapshot& out, std::uint64_t maxBytes = kAnySize) const;

  /// Writes `bytes` as the new file `relative` (mode 0600), making missing
  /// folders (mode 0700) on the way, without following links. Exists when
  /// the file is there already; on a failed write nothing is left behind.
  virtual FileStatus create(std::string_view relative, std::string_view bytes) = 0;
};

/// The folder `top` on disk as a tree. `top` itself is opened following
/// links (the folder the user named, or the repository reported, is
/// theirs); only what lies below it is walked without. Null, with
/// `status` saying why, when it cannot be opened as a folder.
std::unique_ptr<FileTree> openDiskTree(const std::string& top, FileStatus& status);

}  // namespace kestrelwood::files
