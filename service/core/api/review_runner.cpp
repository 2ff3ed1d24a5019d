#include "service/core/api/review_runner.hpp"

#include <algorithm>
#include <tuple>

#include "service/core/api/review_history.hpp"
#include "service/core/api/review_summary.hpp"
#include "service/core/repository/change_loader.hpp"
#include "service/core/review/project_template.hpp"
#include "service/core/review/suggestion_message.hpp"
#include "service/core/review/whole_text_files.hpp"
#include "service/core/review_error.hpp"

namespace kestrelwood::api {
namespace {

/// The template the request names; nullopt when it leaves the choice to
/// the changed files.
std::optional<review::ProjectTemplates> askedTemplates(const ReviewRequest& request) {
  if (!request.projectType) return std::nullopt;
  const auto asked = review::parseProjectType(*request.projectType);
  if (!asked) {
    throw review::badRequest("Unknown review template \"" + *request.projectType +
                             "\". Choose terraform, ansible or generic, or leave it to auto-detect.");
  }
  return asked;
}

/// File, then line, then severity (high first), then rule: the order a
/// reader goes through a change. Identical findings are kept once.
void orderFindings(std::vector<review::Finding>& findings) {
  const auto key = [](const review::Finding& f) { return std::tie(f.file, f.line, f.severity, f.ruleId, f.title); };
  std::stable_sort(findings.begin(), findings.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  findings.erase(std::unique(findings.begin(), findings.end(), [&](const auto& a, const auto& b) { return key(a) == key(b); }),
                 findings.end());
}

}  // namespace

repository::ChangeLimits reviewLimits() {
  repository::ChangeLimits limits;
  limits.keepsWholeText = review::isReadWhole;
  return limits;
}

ReviewOutcome ReviewRunner::run(const ReviewRequest& request, const std::string& reviewId) {
  const auto startedAt = history::reviewStartTime();
  // The request's own choices are checked before the repository is read.
  review::Provider& provider = providers_.choose(request.aiProvider);
  const auto asked = askedTemplates(request);
  const repository::ChangeSet changes =
      repository::loadChangeSet(request.path, request.baseBranch, request.targetBranch, reviewLimits());

  const bool detected = !asked.has_value();
  const review::ProjectTemplates templates = asked ? *asked : review::detectTemplates(changes);
  review::ProviderResult result = provider.review(review::ReviewInput{changes, templates});
  orderFindings(result.findings);

  ReviewOutcome outcome;
  outcome.suggestions.reserve(result.findings.size());
  for (const auto& finding : result.findings) {
    Suggestion suggestion{std::string(review::severityWord(finding.severity)), finding.category, finding.file,
                          finding.line,     review::renderSuggestionMessage(finding),
                          finding.ruleId,   finding.title,
                          finding.explanation, finding.recommendation};
    if (finding.fix) fixes_.remember({changes.workTree, finding.file, finding.line, suggestion.message}, *finding.fix);
    outcome.suggestions.push_back(std::move(suggestion));
  }
  outcome.summary = summarizeReview({changes, templates, detected, provider.name(), result.findings, result.notes});
  if (history_) history_->record({reviewId, startedAt, changes, provider.type(), result.findings}, outcome);
  return outcome;
}

}  // namespace kestrelwood::api
