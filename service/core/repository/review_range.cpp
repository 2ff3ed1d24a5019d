#include "service/core/repository/review_range.hpp"

#include <optional>
#include <utility>

#include "service/core/review_error.hpp"

namespace kestrelwood::repository {
namespace {

using review::badRequest;
using review::ErrorKind;
using review::ReviewError;

/// A local branch, else a remote-tracking one; answers whether it was local.
std::optional<std::pair<git_oid, bool>> lookupBranch(git_repository* repo, const std::string& name) {
  for (const git_branch_t type : {GIT_BRANCH_LOCAL, GIT_BRANCH_REMOTE}) {
    GitPtr<git_reference, git_reference_free> ref;
    const int status = git_branch_lookup(ref.out(), repo, name.c_str(), type);
    if (status == GIT_ENOTFOUND || status == GIT_EINVALIDSPEC) continue;
    checkGit(status, "look up the branch " + name);
    GitPtr<git_object, git_object_free> commit;
    checkGit(git_reference_peel(commit.out(), ref.get(), GIT_OBJECT_COMMIT), "read the branch " + name);
    return std::pair{*git_object_id(commit.get()), type == GIT_BRANCH_LOCAL};
  }
  return std::nullopt;
}

/// Whether any branch exists: without one, and with HEAD unborn, nothing was
/// ever committed. (git_repository_is_empty also insists that HEAD names the
/// configured default branch.)
bool hasAnyBranch(git_repository* repo) {
  GitPtr<git_branch_iterator, git_branch_iterator_free> iterator;
  checkGit(git_branch_iterator_new(iterator.out(), repo, GIT_BRANCH_ALL), "list the branches");
  GitPtr<git_reference, git_reference_free> ref;
  git_branch_t type{};
  const int status = git_branch_next(ref.out(), &type, iterator.get());
  if (status == GIT_ITEROVER) return false;
  checkGit(status, "list the branches");
  return true;
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

[[noreturn]] void refuseUnborn(const std::string& branch) {
  throw badRequest("The branch " + quoted(branch) + " has no commits yet: commit something before reviewing it.");
}

ReviewedCommit resolveBase(git_repository* repo, const std::string& name) {
  if (name.empty()) throw badRequest("No base branch was given. Choose a base branch from the list.");
  const auto found = lookupBranch(repo, name);
  if (!found) {
    throw badRequest("This repository has no branch named " + quoted(name) + ". Choose a base branch from the list.");
  }
  return {.name = name, .commit = found->first};
}

ReviewedCommit resolveTarget(git_repository* repo, const HeadState& head, const std::string& name) {
  if (name.empty()) {
    if (head.unborn) refuseUnborn(head.branch);
    return {.name = head.displayName(), .commit = head.commit, .checkedOut = true};
  }
  const auto found = lookupBranch(repo, name);
  if (!found) {
    if (head.unborn && name == head.branch) refuseUnborn(name);
    throw badRequest("This repository has no branch named " + quoted(name) +
                     " to review. Choose a target branch from the list.");
  }
  const bool checkedOut = found->second && !head.detached && name == head.branch;
  return {.name = name, .commit = found->first, .checkedOut = checkedOut};
}

git_oid mergeBaseOf(git_repository* repo, const ReviewedCommit& base, const ReviewedCommit& target) {
  git_oid found{};
  const int status = git_merge_base(&found, repo, &base.commit, &target.commit);
  if (status == GIT_ENOTFOUND) {
    throw badRequest("The branches " + quoted(base.name) + " and " + quoted(target.name) +
                     " have unrelated histories: they share no commit to compare from. Choose a base branch that " +
                     quoted(target.name) + " was started from.");
  }
  checkGit(status, "find the merge base");
  return found;
}

GitPtr<git_tree, git_tree_free> treeOf(git_repository* repo, const git_oid& commitId) {
  GitPtr<git_commit, git_commit_free> commit;
  checkGit(git_commit_lookup(commit.out(), repo, &commitId), "read a commit");
  GitPtr<git_tree, git_tree_free> tree;
  checkGit(git_commit_tree(tree.out(), commit.get()), "read a commit's tree");
  return tree;
}

std::optional<ChangeKind> kindOf(git_delta_t status) {
  switch (status) {
    case GIT_DELTA_ADDED:
    case GIT_DELTA_UNTRACKED: return ChangeKind::Added;
    case GIT_DELTA_DELETED: return ChangeKind::Deleted;
    case GIT_DELTA_MODIFIED:
    case GIT_DELTA_CONFLICTED: return ChangeKind::Modified;
    case GIT_DELTA_RENAMED: return ChangeKind::Renamed;
    case GIT_DELTA_COPIED: return ChangeKind::Copied;
    case GIT_DELTA_TYPECHANGE: return ChangeKind::TypeChanged;
    case GIT_DELTA_UNMODIFIED:
    case GIT_DELTA_IGNORED:
    case GIT_DELTA_UNREADABLE: return std::nullopt;
  }
  return std::nullopt;
}

DeltaSide sideOf(const git_diff_file& file) {
  return {.path = file.path, .id = file.id, .mode = file.mode, .idKnown = (file.flags & GIT_DIFF_FLAG_VALID_ID) != 0};
}

std::vector<DeltaFacts> factsOf(const git_diff* diff) {
  std::vector<DeltaFacts> facts;
  const std::size_t count = git_diff_num_deltas(diff);
  facts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const git_diff_delta& delta = *git_diff_get_delta(diff, i);
    if (const auto kind = kindOf(delta.status)) {
      facts.push_back({.kind = *kind, .before = sideOf(delta.old_file), .after = sideOf(delta.new_file)});
    }
  }
  return facts;
}

/// The merge base's tree against the target's tree, or against the working
/// tree (through the index, untracked files included) when it is checked out.
GitPtr<git_diff, git_diff_free> diffOf(git_repository* repo, git_tree* mergeBaseTree, const ReviewedCommit& target) {
  git_diff_options options = GIT_DIFF_OPTIONS_INIT;
  options.flags = GIT_DIFF_INCLUDE_TYPECHANGE;
  GitPtr<git_diff, git_diff_free> diff;
  if (target.checkedOut) {
    options.flags |= GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS;
    // A submodule counts as changed when its commit moved, not when its own
    // working tree is dirty (which would need a status of the submodule).
    options.ignore_submodules = GIT_SUBMODULE_IGNORE_DIRTY;
    checkGit(git_diff_tree_to_workdir_with_index(diff.out(), repo, mergeBaseTree, &options),
             "compare the working tree");
  } else {
    const auto targetTree = treeOf(repo, target.commit);
    checkGit(git_diff_tree_to_tree(diff.out(), repo, mergeBaseTree, targetTree.get(), &options),
             "compare the branches");
  }

  git_diff_find_options find = GIT_DIFF_FIND_OPTIONS_INIT;
  find.flags = GIT_DIFF_FIND_RENAMES | (target.checkedOut ? GIT_DIFF_FIND_FOR_UNTRACKED : 0);
  checkGit(git_diff_find_similar(diff.get(), &find), "detect renamed files");
  return diff;
}

}  // namespace

ReviewRange resolveRange(const GitRepository& repo, const std::string& baseBranch, const std::string& targetBranch) {
  const HeadState head = repo.head();
  if (head.unborn && !hasAnyBranch(repo.get())) {
    throw badRequest("This repository has no commits yet, so there is nothing to review. Commit something first.");
  }
  ReviewRange range;
  range.base = resolveBase(repo.get(), baseBranch);
  range.target = resolveTarget(repo.get(), head, targetBranch);
  if (sameEnds(range) && !range.target.checkedOut) refuseNothingToReview(range);
  range.mergeBase = mergeBaseOf(repo.get(), range.base, range.target);
  return range;
}

ReviewedCommit resolveReviewedTarget(const GitRepository& repo, const std::string& name) {
  return resolveTarget(repo.get(), repo.head(), name);
}

bool sameEnds(const ReviewRange& range) {
  return range.base.name == range.target.name || git_oid_equal(&range.base.commit, &range.target.commit);
}

void refuseNothingToReview(const ReviewRange& range) {
  const auto& base = range.base;
  const auto& target = range.target;
  if (base.name == target.name) {
    throw ReviewError(ErrorKind::NothingToReview, "The base branch and the target branch are both " + quoted(base.name) +
                                                      ", so there is nothing to review. Choose a different base branch.");
  }
  throw ReviewError(ErrorKind::NothingToReview,
                    "The branches " + quoted(base.name) + " and " + quoted(target.name) +
                        " point at the same commit, so there is nothing to review. Choose a different base branch.");
}

std::vector<DeltaFacts> changedEntries(const GitRepository& repo, const ReviewRange& range) {
  const auto objectStore = repo.openObjectStore();
  git_repository* differ = range.target.checkedOut ? repo.get() : objectStore.get();
  const auto mergeBaseTree = treeOf(differ, range.mergeBase);
  return factsOf(diffOf(differ, mergeBaseTree.get(), range.target).get());
}

std::string hexOf(const git_oid& id) {
  char hex[GIT_OID_HEXSZ + 1] = {};
  git_oid_tostr(hex, sizeof hex, &id);
  return hex;
}

}  // namespace kestrelwood::repository
