#include "service/core/repository/branch_list.hpp"

#include <algorithm>

#include "service/core/repository/git_repository.hpp"

namespace kestrelwood::repository {
namespace {

/// Every branch of `type` that names a commit (symbolic refs left out), sorted by name.
std::vector<BranchInfo> branchesOf(git_repository* repo, git_branch_t type) {
  GitPtr<git_branch_iterator, git_branch_iterator_free> iterator;
  checkGit(git_branch_iterator_new(iterator.out(), repo, type), "list the branches");

  std::vector<BranchInfo> branches;
  GitPtr<git_reference, git_reference_free> ref;
  git_branch_t found{};
  int status = 0;
  while ((status = git_branch_next(ref.out(), &found, iterator.get())) == 0) {
    if (git_reference_type(ref.get()) == GIT_REFERENCE_SYMBOLIC) continue;
    const char* name = nullptr;
    checkGit(git_branch_name(&name, ref.get()), "read a branch name");
    branches.push_back({.name = name, .isCurrent = type == GIT_BRANCH_LOCAL && git_branch_is_head(ref.get()) == 1});
  }
  if (status != GIT_ITEROVER) checkGit(status, "list the branches");

  std::sort(branches.begin(), branches.end(), [](const BranchInfo& a, const BranchInfo& b) { return a.name < b.name; });
  return branches;
}

}  // namespace

std::vector<BranchInfo> listBranches(const std::string& folder) {
  const GitRepository repo = GitRepository::openWorkTree(folder);
  std::vector<BranchInfo> branches = branchesOf(repo.get(), GIT_BRANCH_LOCAL);
  std::vector<BranchInfo> remote = branchesOf(repo.get(), GIT_BRANCH_REMOTE);
  branches.insert(branches.end(), std::make_move_iterator(remote.begin()), std::make_move_iterator(remote.end()));
  return branches;
}

}  // namespace kestrelwood::repository
