#include "service/providers/linters/lint_workspace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "service/core/file_descriptor.hpp"

namespace kestrelwood::providers {
namespace {

std::vector<std::string> componentsOf(std::string_view relative) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto slash = relative.find('/', start);
    parts.emplace_back(relative.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

std::string temporaryRoot() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir && tmpdir[0] == '/') return tmpdir;
  return "/tmp";
}

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

bool isContainedRelativePath(std::string_view relative) {
  if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string_view::npos) return false;
  for (const auto& part : componentsOf(relative))
    if (part.empty() || part == "." || part == "..") return false;
  return true;
}

LintWorkspace::LintWorkspace() {
  std::string pattern = temporaryRoot();
  while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
  pattern += "/kestrelwood-lint-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = std::move(pattern);  // mkdtemp makes it 0700
}

LintWorkspace::~LintWorkspace() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool LintWorkspace::write(std::string_view relative, std::string_view text) {
  if (!isContainedRelativePath(relative)) return false;
  FileDescriptor folder(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return false;
  const auto parts = componentsOf(relative);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (::mkdirat(folder.get(), parts[i].c_str(), 0700) != 0 && errno != EEXIST) return false;
    FileDescriptor next(::openat(folder.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return false;
    folder = std::move(next);
  }
  FileDescriptor file(
      ::openat(folder.get(), parts.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return false;
  if (!writeAll(file.get(), text)) {
    ::unlinkat(folder.get(), parts.back().c_str(), 0);
    return false;
  }
  return true;
}

}  // namespace kestrelwood::providers
