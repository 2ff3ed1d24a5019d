#pragma once
// One review from request to result: the change (libgit2), the templates
// (asked or detected), the chosen provider's findings in a stable order,
// each finding turned into the page's suggestion, its fix remembered for an
// apply, and the summary; with a history, the review is compared with the
// last one of the same branches and stored.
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
  // Whether the last stored review of the same branches lacked it; unset
  // without a history.
  std::optional<bool> isNew = std::nullopt;
};

struct ReviewOutcome {
  std::string summary;
  std::vector<Suggestion> suggestions;
  std::string id = {};  // the id it was stored under; empty without a history
};

/// What a review loads of a change: every file's hunks, and the whole text
/// only of the files some reviewer reads whole (review::isReadWhole).
repository::ChangeLimits reviewLimits();

class ReviewHistory;

/// Thread: `run` may be called from several request threads at once.
class ReviewRunner {
 public:
  /// `history` null: no review is stored or compared (a pipeline's check).
  ReviewRunner(const ProviderRegistry& providers, apply::FixRegistry& fixes, ReviewHistory* history = nullptr)
      : providers_(providers), fixes_(fixes), history_(history) {}

  /// Throws ReviewError: BadRequest for a request that cannot be reviewed,
  /// ProviderFailure when the provider fails. A finished review is stored
  /// under `reviewId` (a job's id, made by history::newReviewId), or under
  /// a new id when it is empty; the outcome's `id` says which.
  ReviewOutcome run(const ReviewRequest& request, const std::string& reviewId = {});

 private:
  const ProviderRegistry& providers_;
  apply::FixRegistry& fixes_;
  ReviewHistory* history_;
};

}  // namespace kestrelwood::api
