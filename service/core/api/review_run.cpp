#include "service/core/api/review_run.hpp"

#include <algorithm>
#include <optional>
#include <tuple>

#include "service/core/api/review_settings.hpp"
#include "service/core/review/project_template.hpp"
#include "service/core/review/whole_text_files.hpp"
#include "service/core/review_error.hpp"
#include "service/core/settings/settings_reader.hpp"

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

std::string changeCounts(const repository::ChangeSet& changes) {
  int added = 0, removed = 0;
  for (const auto& file : changes.files) {
    added += file.addedLines;
    removed += file.removedLines;
  }
  return std::to_string(changes.files.size()) + (changes.files.size() == 1 ? " file" : " files") + ", +" +
         std::to_string(added) + " −" + std::to_string(removed) + " lines";
}

void stopIfRequested(const std::stop_token& stop) {
  if (stop.stop_requested()) throw review::cancelled();
}

}  // namespace

repository::ChangeLimits reviewLimits() {
  repository::ChangeLimits limits;
  limits.keepsWholeText = review::isReadWhole;
  return limits;
}

ReviewRun runReview(const ReviewRequest& request, const ProviderRegistry& providers, review::ReviewProgress& progress,
                    std::stop_token stop) {
  const std::string range = request.baseBranch + (request.targetBranch.empty() ? "" : ".." + request.targetBranch);
  progress.report({"Loading the change", range});
  // The request's own choices are checked before the repository is read.
  review::Provider& provider = providers.choose(request.aiProvider);
  const auto asked = askedTemplates(request);
  stopIfRequested(stop);
  ReviewRun run;
  run.changes = repository::loadChangeSet(request.path, request.baseBranch, request.targetBranch, reviewLimits());
  // A review never runs without the settings the team wrote: a file that
  // cannot be read stops it with the reader's sentence.
  run.settings = settings::settingsOfReviewedVersion(run.changes.settingsFiles);
  leaveOutIgnoredFiles(run.changes, run.settings);
  progress.report({"Loading the change", changeCounts(run.changes), 1, 1});
  stopIfRequested(stop);

  run.templatesDetected = !asked.has_value();
  run.templates = asked ? *asked : review::detectTemplates(run.changes);
  run.providerName = provider.name();
  run.providerType = provider.type();
  // Found at most once, for the guidelines and the custom rules alike.
  ChangeSecrets secrets(run.changes);
  review::ProviderResult result = provider.review(review::ReviewInput{
      run.changes, run.templates, progress, stop, guidelinesForPrompts(run.changes, run.settings, secrets)});
  // A provider that missed the request to stop must not hand back a result
  // its client no longer waits for.
  stopIfRequested(stop);
  applySettings(result.findings, run.changes, run.settings, secrets);
  orderFindings(result.findings);
  run.findings = std::move(result.findings);
  run.notes = std::move(result.notes);
  auto leftOut = leaveOutDismissed(run.changes, run.settings.dismissed.value, run.findings);
  run.dismissed = std::move(leftOut.findings);
  run.dismissalsProblem = std::move(leftOut.problem);
  return run;
}

}  // namespace kestrelwood::api
