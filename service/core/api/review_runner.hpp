#pragma once
// One review from request to result: the change (libgit2), the templates
// (asked or detected), the chosen provider's findings in a stable order,
// each finding turned into the page's suggestion, its fix remembered for an
// apply, and the summary.
#include <optional>
#include <string>
#include <vector>

#include "service/core/api/provider_registry.hpp"
#include "service/core/api/records.hpp"
#include "service/core/apply/fix_registry.hpp"
#include "service/core/repository/change_loader.hpp"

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

/// What a review loads of a change: every file's hunks, and the whole text
/// only of the files some reviewer reads whole (review::isReadWhole).
repository::ChangeLimits reviewLimits();

/// Thread: `run` may be called from several request threads at once.
class ReviewRunner {
 public:
  ReviewRunner(const ProviderRegistry& providers, apply::FixRegistry& fixes) : providers_(providers), fixes_(fixes) {}

  /// Throws ReviewError: BadRequest for a request that cannot be reviewed,
  /// ProviderFailure when the provider fails.
  ReviewOutcome run(const ReviewRequest& request);

 private:
  const ProviderRegistry& providers_;
  apply::FixRegistry& fixes_;
};

}  // namespace kestrelwood::api
