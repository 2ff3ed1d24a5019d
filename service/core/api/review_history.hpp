#pragma once
// The service's memory of finished reviews, kept around the review run:
// each finished review is compared with the last stored one of the same
// repository and branches (its suggestions marked new or not, its summary
// told what changed) and then stored; the stored reviews' fixes are found
// again after the service restarts.
// Thread: used from many request threads at once.
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "service/core/api/review_runner.hpp"
#include "service/core/apply/fix_registry.hpp"
#include "service/core/history/review_store.hpp"
#include "service/core/repository/change_set.hpp"
#include "service/core/review/finding.hpp"

namespace kestrelwood::api {

/// What a finished review leaves besides its outcome.
struct FinishedReview {
  std::string id;  // the id to store it under (a job's id); empty: a new one
  std::int64_t startedAt = 0;  // history::reviewStartTime() when it began
  const repository::ChangeSet& changes;
  std::string provider;  // the provider's type word
  const std::vector<review::Finding>& findings;  // one per suggestion of the outcome, in its order
  std::vector<std::string> dismissed = {};  // fingerprints left out as dismissed: not counted as gone
};

class ReviewHistory {
 public:
  /// `store` null: nothing is kept, and suggestions carry no `is_new`.
  explicit ReviewHistory(std::unique_ptr<history::ReviewStore> store) : store_(std::move(store)) {}

  const history::ReviewStore* store() const { return store_.get(); }

  /// Sets `outcome.id`, marks each suggestion new or not and, when the same
  /// branches were reviewed before, appends what changed to the summary;
  /// then stores the review. A store that fails costs one log line: the
  /// outcome is answered all the same.
  void record(const FinishedReview& review, ReviewOutcome& outcome);

  /// Remembers in `fixes` the fixes of the stored reviews of the working
  /// tree that holds `repoPath`, once per path and process, never replacing
  /// a fix this process remembered itself.
  void restoreFixes(const std::string& repoPath, apply::FixRegistry& fixes);

 private:
  std::unique_ptr<history::ReviewStore> store_;
  std::mutex restoredMutex_;
  std::set<std::string> restored_;  // repo paths whose stored fixes are remembered
};

}  // namespace kestrelwood::api
