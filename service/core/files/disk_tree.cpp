#include "service/core/files/disk_tree.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "service/core/file_descriptor.hpp"
#include "service/core/files/file_tree.hpp"
#include "service/core/files/tree_path.hpp"

namespace kestrelwood::files {
namespace {

FileStatus systemError(std::string_view step) { return files::systemError(step, errno); }

/// The status for a failed openat of `part` without following links.
FileStatus openFailure(const std::string& part, bool wantedFolder) {
  const int error = errno;
  if (error == ENOENT) return refusal(FileProblem::Missing, {}, error);
  // O_NOFOLLOW on a link gives ELOOP (with O_DIRECTORY it may give ENOTDIR:
  // refused as not a folder, which it is not).
  if (error == ELOOP) return refusal(FileProblem::Link, part, error);
  if (error == ENOTDIR) return refusal(wantedFolder ? FileProblem::NotAFolder : FileProblem::Missing, part, error);
  return files::systemError(wantedFolder ? "open a folder" : "open the file", error);
}

/// What `part` inside `folder` is, seen without following a link.
FileStatus lookAt(int folder, const std::string& part, bool wantFolder) {
  struct stat info {};
  if (::fstatat(folder, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return refusal(FileProblem::Missing, {}, errno);
    return systemError("look at the path");
  }
  if (S_ISLNK(info.st_mode)) return refusal(FileProblem::Link, part);
  if (wantFolder && !S_ISDIR(info.st_mode)) return refusal(FileProblem::NotAFolder, part);
  if (!wantFolder && !S_ISREG(info.st_mode)) return refusal(FileProblem::NotRegular, part);
  return {};
}

/// Opens the folder `part` inside `folder`: O_NOFOLLOW refuses a link even
/// when it was swapped in after the look.
FileStatus openFolderIn(FileDescriptor& folder, const std::string& part) {
  if (auto seen = lookAt(folder.get(), part, true); !seen.ok()) return seen;
  FileDescriptor next(::openat(folder.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!next) return openFailure(part, true);
  folder = std::move(next);
  return {};
}

FileStatus writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return systemError("write");
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Short and unique within the folder whatever the target's name, so it
// never runs into the file-name length limit.
std::string temporaryName() {
  static std::atomic<unsigned> counter{0};
  return ".kestrelwood-apply-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
}

class DiskFile final : public TreeFile {
 public:
  DiskFile(FileDescriptor folder, std::string name, std::string relativePath)
      : TreeFile(std::move(relativePath)), folder_(std::move(folder)), name_(std::move(name)) {}

  FileStatus read(FileSnapshot& out, std::uint64_t maxBytes) const override {
    const FileDescriptor file(::openat(folder_.get(), name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) return openFailure(name_, false);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return systemError("look at the file");
    if (!S_ISREG(info.st_mode)) return refusal(FileProblem::NotRegular, name_);
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) return refusal(FileProblem::TooLarge);
    out.permissions = info.st_mode & 07777;
    // Sized once from fstat; a file that grows while it is read is read on.
    out.bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    while (true) {
      if (filled == out.bytes.size()) out.bytes.resize(out.bytes.size() + 4096);
      const ssize_t got = ::read(file.get(), out.bytes.data() + filled, out.bytes.size() - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return systemError("read the file");
      if (got == 0) break;
      filled += static_cast<std::size_t>(got);
      if (filled > maxBytes) return refusal(FileProblem::TooLarge);
    }
    out.bytes.resize(filled);
    return {};
  }

  FileStatus replace(std::string_view bytes, mode_t permissions) override {
    return replaceFileAt(folder_.get(), name_, bytes, permissions);
  }

 private:
  FileDescriptor folder_;
  std::string name_;
};

class DiskTree final : public FileTree {
 public:
  explicit DiskTree(FileDescriptor top) : top_(std::move(top)) {}

  FileStatus open(std::string_view relative, std::unique_ptr<TreeFile>& file) const override {
    if (auto spelling = checkTreePath(relative); !spelling.ok()) return spelling;
    const auto parts = treePathParts(relative);
    FileDescriptor folder(::dup(top_.get()));  // the walk moves its own descriptor down
    if (!folder) return systemError("open the top folder");
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
      if (auto step = openFolderIn(folder, parts[i]); !step.ok()) return step;
    if (auto seen = lookAt(folder.get(), parts.back(), false); !seen.ok()) return seen;
    file = std::make_unique<DiskFile>(std::move(folder), parts.back(), std::string(relative));
    return {};
  }

  FileStatus create(std::string_view relative, std::string_view bytes) override {
    if (auto spelling = checkTreePath(relative); !spelling.ok()) return spelling;
    const auto parts = treePathParts(relative);
    FileDescriptor folder(::dup(top_.get()));
    if (!folder) return systemError("open the top folder");
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      if (::mkdirat(folder.get(), parts[i].c_str(), 0700) != 0 && errno != EEXIST) return systemError("make a folder");
      if (auto step = openFolderIn(folder, parts[i]); !step.ok()) return step;
    }
    const char* name = parts.back().c_str();
    const FileDescriptor file(::openat(folder.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) {
      if (errno == EEXIST) return refusal(FileProblem::Exists, {}, errno);
      return openFailure(parts.back(), false);
    }
    if (auto written = writeAll(file.get(), bytes); !written.ok()) {
      ::unlinkat(folder.get(), name, 0);
      return written;
    }
    return {};
  }

 private:
  FileDescriptor top_;
};

}  // namespace

FileStatus FileTree::read(std::string_view relative, FileSnapshot& out, std::uint64_t maxBytes) const {
  std::unique_ptr<TreeFile> file;
  if (auto opened = open(relative, file); !opened.ok()) return opened;
  return file->read(out, maxBytes);
}

std::unique_ptr<FileTree> openDiskTree(const std::string& top, FileStatus& status) {
  FileDescriptor folder(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    status = errno == ENOENT ? refusal(FileProblem::Missing, {}, errno)
                             : systemError("open the top folder");
    return nullptr;
  }
  status = {};
  return std::make_unique<DiskTree>(std::move(folder));
}

FileDescriptor openPrivateFolderAt(int parent, const std::string& name) {
  if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) return FileDescriptor();
  FileDescriptor folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder) (void)::fchmod(folder.get(), 0700);
  return folder;
}

FileStatus replaceFileAt(int folder, const std::string& name, std::string_view bytes, mode_t permissions) {
  const std::string temporary = temporaryName();
  // Created private; the old permissions are given only once the contents are complete.
  FileDescriptor file(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return systemError("create the temporary file");
  FileStatus status = writeAll(file.get(), bytes);
  if (status.ok() && ::fchmod(file.get(), permissions) != 0) status = systemError("set the permissions");
  if (status.ok() && ::fsync(file.get()) != 0) status = systemError("flush the file");
  file = FileDescriptor();
  if (status.ok() && ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
    status = systemError("rename into place");
  }
  if (!status.ok()) {
    ::unlinkat(folder, temporary.c_str(), 0);
    return status;
  }
  // The new contents are in place once the rename is done; flushing the
  // folder makes the rename survive a crash. Some file systems refuse to
  // flush a folder, and that must not turn a made change into a failure.
  (void)::fsync(folder);
  return {};
}

}  // namespace kestrelwood::files
