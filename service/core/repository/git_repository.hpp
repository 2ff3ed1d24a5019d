#pragma once
// libgit2 behind a small RAII handle. A repository handle belongs to the
// thread that opened it: each request opens its own.
#include <git2.h>

#include <string>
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

 private:
  GitRepository(git_repository* repo, std::string workTree);
  git_repository* repo_ = nullptr;
  std::string workTree_;
};

}  // namespace kestrelwood::repository
