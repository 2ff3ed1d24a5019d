/*
 * Loads a baseline into KnownFindings and replaces a baseline file on disk. Reading passes through
 * three stages, the raw bytes, the JSON parse and the shape check in knownFindingsOf, and a
 * failure at each has its own BaselineError wording. Writing goes through a descriptor of the
 * parent folder, so the mode lookup and the replacement act in the same folder.
 */
#include "service/check/baseline_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "service/core/file_descriptor.hpp"
#include "service/core/files/disk_tree.hpp"

namespace kestrelwood::check {
namespace {

BaselineError readFailure(const std::string& path, int error) {
  return BaselineError("cannot read the baseline " + path + ": " + std::strerror(error));
}

std::string readWholeFile(const std::string& path) {
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) throw readFailure(path, errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) throw readFailure(path, errno);
  // open() with O_RDONLY succeeds on a directory, so a directory is turned away here, in the same
  // wording as the other read failures.
  if (S_ISDIR(info.st_mode)) throw readFailure(path, EISDIR);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      // A signal that arrives before any byte was read is no failure: the read is tried again.
      if (errno == EINTR) continue;
      throw readFailure(path, errno);
    }
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

KnownFindings readBaseline(const std::string& path) {
  const std::string bytes = readWholeFile(path);
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(bytes);
  } catch (const nlohmann::json::parse_error& error) {
    throw BaselineError("the baseline " + path + " is not JSON (at byte " + std::to_string(error.byte) + ")");
  }
  try {
    return knownFindingsOf(document);
  } catch (const std::invalid_argument& problem) {
    throw BaselineError("the baseline " + path + " " + problem.what());
  }
}

void writeBaseline(const std::string& path, std::string_view bytes) {
  const auto fail = [&path](const std::string& why) {
    return BaselineError("cannot write the baseline " + path + ": " + why);
  };
  const std::filesystem::path file(path);
  const std::string name = file.filename().string();
  // A path such as "reports/" has an empty filename and names a folder, so it fails before
  // anything is opened.
  if (name.empty() || name == "." || name == "..") throw fail(std::strerror(EISDIR));
  // A bare "baseline.json" has no parent path, and open() fails on an empty one.
  const std::string folder = file.has_parent_path() ? file.parent_path().string() : ".";

  const FileDescriptor parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) throw fail(std::strerror(errno));
  mode_t permissions = 0644;
  struct stat info {};
  // Only a regular file passes on its mode; for a missing file, or a link, which is not followed,
  // 0644 stays.
  if (::fstatat(parent.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
    permissions = info.st_mode & 07777;
  const files::FileStatus written = files::replaceFileAt(parent.get(), name, bytes, permissions);
  if (!written.ok()) throw fail(std::string(written.step) + ": " + written.errorText());
}

}  // namespace kestrelwood::check
