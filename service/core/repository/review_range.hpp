#pragma once
// The range a review covers: the base and target branches resolved to
// commits, their merge base, and what differs between the merge base's
// tree and the target (its tree, or the working tree when it is checked out).
#include <git2.h>

#include <string>
#include <vector>

#include "service/core/repository/change_set.hpp"
#include "service/core/repository/git_repository.hpp"

namespace kestrelwood::repository {

struct ReviewedCommit {
  std::string name;  // as shown to the user
  git_oid commit{};
  bool checkedOut = false;  // the working tree belongs to it
};

struct ReviewRange {
  ReviewedCommit base, target;
  git_oid mergeBase{};
};

/// Resolves both branches and their merge base. Throws ReviewError with a
/// sentence the user can act on: no commits yet, unknown branch, unrelated
/// histories, or the same commit at both ends (nothing to review, unless
/// the working tree may still hold changes).
ReviewRange resolveRange(const GitRepository& repo, const std::string& baseBranch, const std::string& targetBranch);

/// The target alone, as resolveRange resolves it: the branch `name` (local,
/// else remote-tracking) or, when empty, the checked-out one.
ReviewedCommit resolveReviewedTarget(const GitRepository& repo, const std::string& name);

/// Whether both ends name the same branch or commit.
bool sameEnds(const ReviewRange& range);

/// Throws ReviewError(NothingToReview) with the sentence for these ends.
[[noreturn]] void refuseNothingToReview(const ReviewRange& range);

/// One side of a changed entry, copied out of the diff.
struct DeltaSide {
  std::string path;
  git_oid id{};
  uint32_t mode = 0;
  bool idKnown = false;
};

/// A changed entry as plain data, so that the threads that load the files
/// never touch the diff, which belongs to the thread that made it.
struct DeltaFacts {
  ChangeKind kind = ChangeKind::Modified;
  DeltaSide before, after;
};

/// The entries that differ between the merge base's tree and the target,
/// renames found. `repo` is the handle with the working tree when the
/// target is checked out; otherwise two commits are compared through an
/// object store, without the working tree in sight.
std::vector<DeltaFacts> changedEntries(const GitRepository& repo, const ReviewRange& range);

std::string hexOf(const git_oid& id);

}  // namespace kestrelwood::repository
