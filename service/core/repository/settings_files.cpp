#include "service/core/repository/settings_files.hpp"

#include <fcntl.h>
#include <git2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "service/core/file_descriptor.hpp"
#include "service/core/repository/git_repository.hpp"

namespace kestrelwood::repository {
namespace {

std::vector<std::string_view> allSettingsNames() {
  std::vector<std::string_view> names;
  for (const auto list : {std::span<const std::string_view>(kShellcheckSettingsNames),
                          std::span<const std::string_view>(kYamllintSettingsNames),
                          std::span<const std::string_view>(kAnsibleLintSettingsNames)})
    names.insert(names.end(), list.begin(), list.end());
  return names;
}

/// The bytes of `relative` in the committed `tree`, when it is a regular
/// file (not a link, not a submodule) within the size cap.
std::optional<std::string> readCommitted(git_repository* repo, git_tree* tree, const std::string& relative) {
  GitPtr<git_tree_entry, git_tree_entry_free> entry;
  if (git_tree_entry_bypath(entry.out(), tree, relative.c_str()) != 0) return std::nullopt;
  const auto mode = git_tree_entry_filemode(entry.get());
  if (mode != GIT_FILEMODE_BLOB && mode != GIT_FILEMODE_BLOB_EXECUTABLE) return std::nullopt;

  GitPtr<git_odb, git_odb_free> odb;
  std::size_t size = 0;
  git_object_t type{};
  if (git_repository_odb(odb.out(), repo) != 0 ||
      git_odb_read_header(&size, &type, odb.get(), git_tree_entry_id(entry.get())) != 0 ||
      size > kMaxSettingsFileBytes)
    return std::nullopt;
  GitPtr<git_blob, git_blob_free> blob;
  if (git_blob_lookup(blob.out(), repo, git_tree_entry_id(entry.get())) != 0) return std::nullopt;
  return std::string(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                     static_cast<std::size_t>(git_blob_rawsize(blob.get())));
}

/// The bytes of `relative` below the open folder `top`: every component is
/// opened without following a link, the file without blocking (a FIFO
/// cannot hang the review), and only a regular file within the cap is read.
std::optional<std::string> readWorking(int top, std::string_view relative) {
  FileDescriptor folder(::dup(top));
  for (auto slash = relative.find('/'); slash != std::string_view::npos; slash = relative.find('/')) {
    const std::string name(relative.substr(0, slash));
    folder = FileDescriptor(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return std::nullopt;
    relative.remove_prefix(slash + 1);
  }
  const FileDescriptor file(
      ::openat(folder.get(), std::string(relative).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) > kMaxSettingsFileBytes)
    return std::nullopt;

  // One byte past the cap tells a file that grew since fstat.
  std::string bytes(kMaxSettingsFileBytes + 1, '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > kMaxSettingsFileBytes) return std::nullopt;
  bytes.resize(filled);
  return bytes;
}

}  // namespace

std::vector<SettingsFile> readSettingsFiles(const GitRepository& repo, const git_oid* commit) {
  std::vector<SettingsFile> found;
  const auto keep = [&](std::string_view name, std::optional<std::string> text) {
    if (text) found.push_back({std::string(name), std::move(*text)});
  };
  if (commit) {
    GitPtr<git_commit, git_commit_free> object;
    GitPtr<git_tree, git_tree_free> tree;
    checkGit(git_commit_lookup(object.out(), repo.get(), commit), "read a commit");
    checkGit(git_commit_tree(tree.out(), object.get()), "read a commit's tree");
    for (const auto name : allSettingsNames()) keep(name, readCommitted(repo.get(), tree.get(), std::string(name)));
  } else {
    const FileDescriptor top(::open(repo.workTree().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top) return found;
    for (const auto name : allSettingsNames()) keep(name, readWorking(top.get(), name));
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return found;
}

}  // namespace kestrelwood::repository
