#pragma once
// One review from request to result for the service: the core's review run
// (review_run.hpp), each finding turned into the page's suggestion, its fix
// remembered for an apply, and the summary; with a history, the review is
// compared with the last one of the same branches and stored.
#include <stop_token>
#include <string>
#include <vector>

#include "service/core/api/provider_registry.hpp"
#include "service/core/api/records.hpp"
#include "service/core/api/review_run.hpp"
#include "service/core/apply/fix_registry.hpp"

namespace kestrelwood::api {

struct Suggestion {
  std::string severity;
  std::string category;
  std::string file;
  int line = 0;
  std::string message;
  // Not part of the page's record: the finding's own texts, for reports
  // that name the rule and show plain text.
  std::string ruleId;
  std::string title;
  std::string explanation;
  std::string recommendation;
  // Whether the last stored review of the same branches lacked it; unset
  // without a history.
  std::optional<bool> isNew = std::nullopt;
  // What makes it the same finding from one review to the next (see
  // finding_fingerprint.hpp); the page dismisses a finding by it.
  std::string fingerprint = {};
};

/// A suggestion the review left out because it was dismissed.
struct DismissedSuggestion {
  Suggestion suggestion;
  std::string reason;
};

struct ReviewOutcome {
  std::string summary;
  std::vector<Suggestion> suggestions;
  std::string id = {};  // the id it was stored under; empty without a history
  std::vector<DismissedSuggestion> dismissed = {};
};

/// The page's suggestion for `finding`: its words and its rendered message.
Suggestion suggestionFor(const review::Finding& finding);

/// The one-paragraph summary of `run`.
std::string summaryOf(const ReviewRun& run);

class ReviewHistory;

/// Thread: `run` may be called from several request threads at once.
class ReviewRunner {
 public:
  /// `history` null: no review is stored or compared (a pipeline's check).
  ReviewRunner(const ProviderRegistry& providers, apply::FixRegistry& fixes, ReviewHistory* history = nullptr)
      : providers_(providers), fixes_(fixes), history_(history) {}

  /// Throws ReviewError: BadRequest for a request that cannot be reviewed,
  /// ProviderFailure when the provider fails, Cancelled once `stop` is
  /// requested (then nothing of the review is remembered or stored). A
  /// finished review is stored under `reviewId` (a job's id), or under a new
  /// id when it is empty; the outcome's `id` says which.
  ReviewOutcome run(const ReviewRequest& request, const std::string& reviewId = {},
                    review::ReviewProgress& progress = review::ReviewProgress::ignored(), std::stop_token stop = {});

 private:
  const ProviderRegistry& providers_;
  apply::FixRegistry& fixes_;
  ReviewHistory* history_;
};

}  // namespace kestrelwood::api
