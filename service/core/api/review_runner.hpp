#pragma once
// One review from request to result for the service: the core's review run
// (review_run.hpp), each finding turned into the page's suggestion, its fix
// remembered for an apply, and the summary.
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
};

struct ReviewOutcome {
  std::string summary;
  std::vector<Suggestion> suggestions;
};

/// The page's suggestion for `finding`: its words and its rendered message.
Suggestion suggestionFor(const review::Finding& finding);

/// The one-paragraph summary of `run`.
std::string summaryOf(const ReviewRun& run);

/// Thread: `run` may be called from several request threads at once.
class ReviewRunner {
 public:
  ReviewRunner(const ProviderRegistry& providers, apply::FixRegistry& fixes) : providers_(providers), fixes_(fixes) {}

  /// Throws ReviewError: BadRequest for a request that cannot be reviewed,
  /// ProviderFailure when the provider fails, Cancelled once `stop` is
  /// requested (then no fix of the review is remembered).
  ReviewOutcome run(const ReviewRequest& request, review::ReviewProgress& progress = review::ReviewProgress::ignored(),
                    std::stop_token stop = {});

 private:
  const ProviderRegistry& providers_;
  apply::FixRegistry& fixes_;
};

}  // namespace kestrelwood::api
