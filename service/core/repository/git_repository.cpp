#include "service/core/repository/git_repository.hpp"

#include <sys/stat.h>

#include <utility>

#include "service/core/review_error.hpp"

namespace kestrelwood::repository {
namespace {

// libgit2 is initialised once per process and never shut down: request
// threads may still hold repositories while the process ends.
void ensureLibGit2() {
  static const int initialised = git_libgit2_init();
  (void)initialised;
}

}  // namespace

std::string lastGitError(const std::string& fallback) {
  const git_error* error = git_error_last();
  return error && error->message ? std::string(error->message) : fallback;
}

GitRepository GitRepository::openWorkTree(const std::string& folder) {
  ensureLibGit2();
  if (folder.empty()) throw review::badRequest("No repository folder was given.");
  if (folder.front() != '/') throw review::badRequest("The repository folder must be an absolute path: " + folder);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) throw review::badRequest("The folder does not exist: " + folder);
  if (!S_ISDIR(info.st_mode)) throw review::badRequest("The path is a file, not a folder: " + folder);

  git_repository* raw = nullptr;
  const int status = git_repository_open_ext(&raw, folder.c_str(), 0, nullptr);
  if (status == GIT_EOWNER) {
    throw review::badRequest("The repository is owned by another user, so git refuses to open it: " + folder +
                             " (mark it safe with git config --global --add safe.directory)");
  }
  if (status == GIT_ENOTFOUND) throw review::badRequest("The folder is not inside a git repository: " + folder);
  if (status < 0) throw review::badRequest("The repository cannot be opened: " + lastGitError());
  if (git_repository_is_bare(raw) || git_repository_workdir(raw) == nullptr) {
    git_repository_free(raw);
    throw review::badRequest("The repository is bare: it has no working tree to review: " + folder);
  }
  std::string top = git_repository_workdir(raw);
  while (top.size() > 1 && top.back() == '/') top.pop_back();
  return GitRepository(raw, std::move(top));
}

GitRepository::GitRepository(git_repository* repo, std::string workTree) : repo_(repo), workTree_(std::move(workTree)) {}

GitRepository::GitRepository(GitRepository&& other) noexcept
    : repo_(std::exchange(other.repo_, nullptr)), workTree_(std::move(other.workTree_)) {}

GitRepository& GitRepository::operator=(GitRepository&& other) noexcept {
  if (this != &other) {
    if (repo_) git_repository_free(repo_);
    repo_ = std::exchange(other.repo_, nullptr);
    workTree_ = std::move(other.workTree_);
  }
  return *this;
}

GitRepository::~GitRepository() {
  if (repo_) git_repository_free(repo_);
}

}  // namespace kestrelwood::repository
