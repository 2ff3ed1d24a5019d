#pragma once
// libgit2 behind a small RAII handle. A repository handle belongs to the
// thread that opened it: each request opens its own.
#include <git2.h>

#include <string>
#include <string_view>
#include <utility>

namespace kestrelwood::repository {

/// Owns one libgit2 object; `Free` is its git_*_free function.
template <typename T, void (*Free)(T*)>
class GitPtr {
 public:
  GitPtr() = default;
  explicit GitPtr(T* raw) : raw_(raw) {}
  ~GitPtr() { reset(); }
  GitPtr(GitPtr&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
  GitPtr& operator=(GitPtr&& other) noexcept {
    if (this != &other) {
      reset();
      raw_ = std::exchange(other.raw_, nullptr);
    }
    return *this;
  }
  GitPtr(const GitPtr&) = delete;
  GitPtr& operator=(const GitPtr&) = delete;

  T* get() const { return raw_; }
  /// For libgit2's out-parameters: frees what is held, hands out the slot.
  T** out() {
    reset();
    return &raw_;
  }
  void reset() {
    if (raw_) Free(raw_);
    raw_ = nullptr;
  }
  explicit operator bool() const { return raw_ != nullptr; }

 private:
  T* raw_ = nullptr;
};

/// The last libgit2 error's text, or `fallback` when there is none.
std::string lastGitError(const std::string& fallback = "unknown libgit2 error");

/// Answers `status` when libgit2 succeeded; otherwise throws
/// ReviewError(BadRequest): "Git could not <doing>: <libgit2's reason>".
int checkGit(int status, std::string_view doing);

/// What HEAD points at.
struct HeadState {
  std::string branch;     // short name of the checked-out (or unborn) branch; empty when detached
  bool detached = false;  // HEAD names a commit, not a branch
  bool unborn = false;    // the checked-out branch has no commit yet
  git_oid commit{};       // HEAD's commit, unless unborn

  /// The branch name, or "HEAD (detached at 1a2b3c4)" for a detached HEAD.
  std::string displayName() const;
};

/// An open repository with a working tree.
class GitRepository {
 public:
  /// Opens the repository whose working tree holds `folder` (its top or any
  /// folder inside). Throws ReviewError(BadRequest) naming the reason: no
  /// such folder, a file, outside any repository, bare, owned by another user.
  static GitRepository openWorkTree(const std::string& folder);

  GitRepository(GitRepository&&) noexcept;
  GitRepository& operator=(GitRepository&&) noexcept;
  ~GitRepository();

  git_repository* get() const { return repo_; }
  /// The top of the working tree, absolute, without a trailing '/'.
  const std::string& workTree() const { return workTree_; }
  /// The git folder shared by every working tree of the repository (for a
  /// linked worktree, the main one's, not its own), absolute, without a
  /// trailing '/'.
  std::string commonGitFolder() const;
  /// Reads HEAD: the checked-out branch, a detached commit or an unborn branch.
  HeadState head() const;
  /// A second handle on the same repository without its working tree and
  /// with an empty index: it reads objects, and attributes only from a
  /// commit given to it, so libgit2's per-file attribute lookups (also those
  /// inside a blob diff) neither touch the working tree nor mix in the index.
  GitPtr<git_repository, git_repository_free> openObjectStore() const;

 private:
  GitRepository(git_repository* repo, std::string workTree);
  git_repository* repo_ = nullptr;
  std::string workTree_;
};

}  // namespace kestrelwood::repository
