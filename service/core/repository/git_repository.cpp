#include "service/core/repository/git_repository.hpp"

#include <git2/sys/repository.h>
#include <sys/stat.h>

#include <cstddef>
#include <string_view>
#include <utility>

#include "service/core/review_error.hpp"

namespace kestrelwood::repository {
namespace {

// libgit2 is initialised once per process and never shut down: request
// threads may still hold repositories while the process ends.
void ensureLibGit2() {
  static const int initialised = [] {
    const int count = git_libgit2_init();
    // Objects are read, never trusted for safety: git itself does not hash
    // every object again on reading, and doing so costs a review of a
    // large change a fifth of its reading time.
    git_libgit2_opts(GIT_OPT_ENABLE_STRICT_HASH_VERIFICATION, 0);
    // Pack files are read through windows of a few megabytes, with a bound
    // on what is mapped at once. By default libgit2 maps a pack of up to a
    // gigabyte whole, and every page a review touches (with the pages the
    // kernel maps around it) stays in the process until the pack is closed:
    // a review's memory then grows with the pack, not with its change.
    git_libgit2_opts(GIT_OPT_SET_MWINDOW_SIZE, std::size_t{4} << 20);
    git_libgit2_opts(GIT_OPT_SET_MWINDOW_MAPPED_LIMIT, std::size_t{32} << 20);
    return count;
  }();
  (void)initialised;
}

// libgit2 before 1.6 reports an ownership refusal as "config value
// 'safe.directory' was not found" (GIT_ENOTFOUND) when no safe.directory is
// configured at all, which would read as "not a repository".
bool isOwnershipRefusalWithoutSafeDirectories(int status) {
  return status == GIT_ENOTFOUND && lastGitError("").find("'safe.directory'") != std::string::npos;
}

}  // namespace

int checkGit(int status, std::string_view doing) {
  if (status < 0) throw review::badRequest("Git could not " + std::string(doing) + ": " + lastGitError());
  return status;
}

std::string HeadState::displayName() const {
  if (!detached) return branch;
  char hex[GIT_OID_HEXSZ + 1] = {};
  git_oid_tostr(hex, sizeof hex, &commit);
  return "HEAD (detached at " + std::string(hex, 7) + ")";
}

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
  if (status == GIT_EOWNER || isOwnershipRefusalWithoutSafeDirectories(status)) {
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

HeadState GitRepository::head() const {
  HeadState state;
  GitPtr<git_reference, git_reference_free> head;
  checkGit(git_reference_lookup(head.out(), repo_, "HEAD"), "read HEAD");
  if (git_reference_type(head.get()) != GIT_REFERENCE_SYMBOLIC) {
    state.detached = true;
    git_oid_cpy(&state.commit, git_reference_target(head.get()));
    return state;
  }
  static constexpr std::string_view kBranchPrefix = "refs/heads/";
  std::string_view target = git_reference_symbolic_target(head.get());
  if (target.starts_with(kBranchPrefix)) target.remove_prefix(kBranchPrefix.size());
  state.branch = std::string(target);

  GitPtr<git_reference, git_reference_free> resolved;
  const int status = git_reference_resolve(resolved.out(), head.get());
  if (status == GIT_ENOTFOUND) {
    state.unborn = true;
    return state;
  }
  checkGit(status, "resolve HEAD");
  git_oid_cpy(&state.commit, git_reference_target(resolved.get()));
  return state;
}

std::string GitRepository::commonGitFolder() const {
  std::string folder = git_repository_commondir(repo_);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

GitPtr<git_repository, git_repository_free> GitRepository::openObjectStore() const {
  GitPtr<git_repository, git_repository_free> store;
  checkGit(git_repository_open_bare(store.out(), git_repository_path(repo_)), "open the repository's objects");
  GitPtr<git_index, git_index_free> empty;
  checkGit(git_index_new(empty.out()), "create an index");
  checkGit(git_repository_set_index(store.get(), empty.get()), "set the index");
  return store;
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
