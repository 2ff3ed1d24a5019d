#include "service/core/api/review_runner.hpp"

#include "service/core/api/review_history.hpp"
#include "service/core/api/review_summary.hpp"
#include "service/core/history/finding_fingerprint.hpp"
#include "service/core/review/suggestion_message.hpp"

namespace kestrelwood::api {

Suggestion suggestionFor(const review::Finding& finding) {
  return {std::string(review::severityWord(finding.severity)),
          finding.category,
          finding.file,
          finding.line,
          review::renderSuggestionMessage(finding),
          finding.ruleId,
          finding.title,
          finding.explanation,
          finding.recommendation};
}

std::string summaryOf(const ReviewRun& run) {
  return summarizeReview({run.changes, run.templates, run.templatesDetected, run.providerName, run.findings, run.notes,
                          run.dismissed.size(), run.dismissalsProblem});
}

ReviewOutcome ReviewRunner::run(const ReviewRequest& request, const std::string& reviewId, review::ReviewProgress& progress,
                                std::stop_token stop) {
  const auto startedAt = history::reviewStartTime();
  const ReviewRun review = runReview(request, providers_, progress, stop);

  ReviewOutcome outcome;
  outcome.suggestions.reserve(review.findings.size());
  for (const auto& finding : review.findings) {
    Suggestion suggestion = suggestionFor(finding);
    suggestion.fingerprint = history::fingerprintFinding(review.changes, finding);
    if (finding.fix) fixes_.remember({review.changes.workTree, finding.file, finding.line, suggestion.message}, *finding.fix);
    outcome.suggestions.push_back(std::move(suggestion));
  }
  // Shown greyed by the page; nothing of them is remembered for an apply.
  for (const auto& left : review.dismissed) {
    Suggestion suggestion = suggestionFor(left.finding);
    suggestion.fingerprint = left.fingerprint;
    outcome.dismissed.push_back({std::move(suggestion), left.reason});
  }
  outcome.summary = summaryOf(review);
  if (history_) {
    std::vector<std::string> dismissed;
    for (const auto& left : review.dismissed) dismissed.push_back(left.fingerprint);
    history_->record({reviewId, startedAt, review.changes, review.providerType, review.findings, std::move(dismissed)},
                     outcome);
  }
  return outcome;
}

}  // namespace kestrelwood::api
