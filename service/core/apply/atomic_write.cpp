#include "service/core/apply/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "service/core/apply/work_tree_path.hpp"

namespace kestrelwood::apply {
namespace {

[[noreturn]] void fail(const char* step) { throw std::system_error(errno, std::generic_category(), step); }

// Short and unique within the folder whatever the target's name, so it
// never runs into the file-name length limit.
std::string temporaryName() {
  static std::atomic<unsigned> counter{0};
  return ".kestrelwood-apply-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("write");
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void writeFileAtomically(int folder, const std::string& name, std::string_view bytes, mode_t permissions) {
  const std::string temporary = temporaryName();
  // Created private; the old permissions are given only once the contents are complete.
  const int raw = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (raw < 0) fail("create the temporary file");
  try {
    {
      const FileDescriptor file(raw);
      writeAll(file.get(), bytes);
      if (::fchmod(file.get(), permissions) != 0) fail("set the permissions");
      if (::fsync(file.get()) != 0) fail("flush the file");
    }
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) fail("rename into place");
  } catch (...) {
    ::unlinkat(folder, temporary.c_str(), 0);
    throw;
  }
  // The new contents are in place once the rename is done; flushing the
  // folder makes the rename survive a crash. Some file systems refuse to
  // flush a folder, and that must not turn a made change into a failure.
  (void)::fsync(folder);
}

}  // namespace kestrelwood::apply
