#pragma once
// Collects the changes of a review: every changed entry sorted into a
// reviewed file (its hunks and the reviewed text) or a skipped one (binary,
// excluded, too large, a link, a submodule), spread over a few threads.
#include <string>
#include <vector>

#include "service/core/repository/change_loader.hpp"
#include "service/core/repository/change_set.hpp"
#include "service/core/repository/review_range.hpp"

namespace kestrelwood::repository {

struct CollectedChanges {
  std::vector<FileChange> files;     // ordered by path
  std::vector<SkippedFile> skipped;  // ordered by path
};

/// Loads and compares every entry of `deltas`, each thread on handles of
/// its own opened on `workTree`.
CollectedChanges collectChanges(const std::vector<DeltaFacts>& deltas, const std::string& workTree,
                                const ReviewedCommit& target, const ChangeLimits& limits);

}  // namespace kestrelwood::repository
