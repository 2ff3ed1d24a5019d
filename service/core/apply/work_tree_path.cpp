#include "service/core/apply/work_tree_path.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "service/core/review_error.hpp"

namespace kestrelwood::apply {
namespace {

std::vector<std::string> splitComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto slash = path.find('/', start);
    parts.push_back(path.substr(start, slash - start));
    if (slash == std::string::npos) return parts;
    start = slash + 1;
  }
}

// Git's own folder in any letter case: on a case-insensitive file system
// ".GIT" is the same folder.
bool isGitFolderName(const std::string& part) {
  static const std::string git = ".git";
  return part.size() == git.size() && std::equal(part.begin(), part.end(), git.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

void checkSpelling(const std::string& path) {
  if (path.empty()) throw review::badRequest("No file was given to apply the fix to.");
  if (path.find('\0') != std::string::npos) {
    throw review::badRequest("The file path is not valid: it contains a NUL character.");
  }
  if (path.front() == '/') {
    throw review::badRequest("The file path must be relative to the top of the working tree, not absolute: " + path);
  }
  for (const auto& part : splitComponents(path)) {
    if (part == "..") {
      throw review::badRequest("The file path must stay inside the working tree, without \"..\": " + path);
    }
    if (part.empty() || part == ".") {
      throw review::badRequest("The file path must name each folder once, without empty or \".\" parts: " + path);
    }
    if (isGitFolderName(part)) {
      throw review::badRequest("A fix never changes git's own files under .git: " + path);
    }
  }
}

// Looks at `name` inside `folder` itself (a link is seen as a link).
struct stat statEntry(int folder, const std::string& name, const std::string& path) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return info;
  if (errno == ENOENT) throw review::badRequest("The file does not exist in the working tree: " + path);
  throw review::badRequest("The file cannot be reached: " + path + " (" + std::strerror(errno) + ")");
}

void refuseLink(const struct stat& info, const std::string& part, const std::string& path) {
  if (!S_ISLNK(info.st_mode)) return;
  throw review::badRequest("The path goes through a symbolic link (" + part +
                           "), and a fix is never written through a link: " + path);
}

// O_NOFOLLOW makes the open fail if the entry was swapped for a link after it was looked at.
FileDescriptor openFolder(int parent, const char* name, const std::string& path) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    throw review::badRequest("A folder on the path cannot be opened: " + path + " (" + std::strerror(errno) + ")");
  }
  return FileDescriptor(fd);
}

}  // namespace

WorkTreeFile::WorkTreeFile(FileDescriptor folder, std::string name, std::string relativePath)
    : folder_(std::move(folder)), name_(std::move(name)), relativePath_(std::move(relativePath)) {}

WorkTreeFile WorkTreeFile::open(const std::string& workTree, const std::string& relativePath) {
  checkSpelling(relativePath);
  const auto parts = splitComponents(relativePath);

  // The top itself is trusted as the repository reported it (links above it are the user's own).
  const int top = ::open(workTree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top < 0) {
    throw review::badRequest("The working tree cannot be opened: " + workTree + " (" + std::strerror(errno) + ")");
  }
  FileDescriptor folder(top);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto info = statEntry(folder.get(), parts[i], relativePath);
    refuseLink(info, parts[i], relativePath);
    if (!S_ISDIR(info.st_mode)) throw review::badRequest(parts[i] + " is not a folder, in the path " + relativePath);
    folder = openFolder(folder.get(), parts[i].c_str(), relativePath);
  }

  const auto info = statEntry(folder.get(), parts.back(), relativePath);
  refuseLink(info, parts.back(), relativePath);
  if (!S_ISREG(info.st_mode)) throw review::badRequest("The path is not a regular file: " + relativePath);
  return WorkTreeFile(std::move(folder), parts.back(), relativePath);
}

FileSnapshot WorkTreeFile::read() const {
  // O_NONBLOCK: should a FIFO have taken the file's place, the open must not hang.
  const int raw = ::openat(folder_.get(), name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (raw < 0) {
    throw review::badRequest("The file cannot be read: " + relativePath_ + " (" + std::strerror(errno) + ")");
  }
  const FileDescriptor file(raw);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw review::badRequest("The path is not a regular file: " + relativePath_);
  }
  FileSnapshot snapshot;
  snapshot.permissions = info.st_mode & 07777;
  char buffer[64 * 1024];
  while (true) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw review::badRequest("The file cannot be read: " + relativePath_ + " (" + std::strerror(errno) + ")");
    }
    snapshot.bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return snapshot;
}

}  // namespace kestrelwood::apply
