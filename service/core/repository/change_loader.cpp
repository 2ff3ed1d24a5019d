#include "service/core/repository/change_loader.hpp"

#include "service/core/repository/change_collector.hpp"
#include "service/core/repository/git_repository.hpp"
#include "service/core/repository/review_range.hpp"
#include "service/core/repository/settings_files.hpp"

namespace kestrelwood::repository {

ChangeSet loadChangeSet(const std::string& folder, const std::string& baseBranch, const std::string& targetBranch,
                        const ChangeLimits& limits) {
  const GitRepository repo = GitRepository::openWorkTree(folder);
  const ReviewRange range = resolveRange(repo, baseBranch, targetBranch);
  CollectedChanges collected = collectChanges(changedEntries(repo, range), repo.workTree(), range.target, limits);

  ChangeSet changes;
  changes.workTree = repo.workTree();
  changes.baseBranch = baseBranch;
  changes.targetBranch = range.target.name;
  changes.mergeBase = hexOf(range.mergeBase);
  changes.includesWorkingTree = range.target.checkedOut;
  changes.files = std::move(collected.files);
  changes.skipped = std::move(collected.skipped);
  changes.settingsFiles = readSettingsFiles(repo, range.target.checkedOut ? nullptr : &range.target.commit);
  if (sameEnds(range) && changes.files.empty() && changes.skipped.empty()) refuseNothingToReview(range);
  return changes;
}

}  // namespace kestrelwood::repository
