#include "service/core/api/review_settings.hpp"

#include <algorithm>

#include "service/core/repository/settings_files.hpp"
#include "service/core/settings/custom_rule_findings.hpp"
#include "service/core/settings/review_guidelines.hpp"

namespace kestrelwood::api {
namespace {

bool givesGuidelines(const repository::ChangeSet& changes, const settings::RepositorySettings& settings) {
  if (!settings.instructions.value.empty() || !settings.pathInstructions.value.empty()) return true;
  // AGENTS.md and REVIEW.md, the review settings files other than the settings themselves.
  const auto& names = repository::kReviewSettingsNames;
  return std::any_of(changes.settingsFiles.begin(), changes.settingsFiles.end(), [&](const repository::SettingsFile& file) {
    return file.path != settings::kSettingsFileName && std::find(names.begin(), names.end(), file.path) != names.end();
  });
}

/// Severity::High is 0: a larger value is less severe.
bool isBelow(review::Severity severity, review::Severity floor) {
  return static_cast<int>(severity) > static_cast<int>(floor);
}

}  // namespace

void leaveOutIgnoredFiles(repository::ChangeSet& changes, const settings::RepositorySettings& settings) {
  const auto& ignore = settings.ignore.value;
  if (ignore.empty()) return;
  const auto ignored = [&](const repository::FileChange& file) { return ignore.matches(file.path); };
  const auto first = std::stable_partition(changes.files.begin(), changes.files.end(),
                                           [&](const repository::FileChange& file) { return !ignored(file); });
  if (first == changes.files.end()) return;
  for (auto file = first; file != changes.files.end(); ++file)
    changes.skipped.push_back({.path = file->path, .reason = repository::SkipReason::IgnoredBySettings});
  changes.files.erase(first, changes.files.end());
  std::stable_sort(changes.skipped.begin(), changes.skipped.end(),
                   [](const repository::SkippedFile& a, const repository::SkippedFile& b) { return a.path < b.path; });
}

const rules::KnownSecrets& ChangeSecrets::get() {
  std::call_once(once_, [this] { values_ = rules::secretsInChange(changes_); });
  return values_;
}

review::GuidelinesForFiles guidelinesForPrompts(const repository::ChangeSet& changes,
                                                const settings::RepositorySettings& settings, ChangeSecrets& secrets) {
  if (!givesGuidelines(changes, settings)) return {};
  // Reviewers that write no prompt never ask, so never pay for the secrets.
  return [&changes, &settings, &secrets](std::span<const std::string> paths) {
    return settings::buildReviewGuidelines(settings, paths, changes.settingsFiles, secrets.get());
  };
}

void applySettings(std::vector<review::Finding>& findings, const repository::ChangeSet& changes,
                   const settings::RepositorySettings& settings, ChangeSecrets& secrets) {
  const auto& customRules = settings.customRules.value;
  if (!customRules.empty()) {
    auto custom = settings::customRuleFindings(customRules, changes, secrets.get());
    std::move(custom.begin(), custom.end(), std::back_inserter(findings));
  }

  const auto& disabled = settings.disabledRules.value;
  std::erase_if(findings, [&](const review::Finding& finding) {
    return std::find(disabled.begin(), disabled.end(), finding.ruleId) != disabled.end();
  });
  for (auto& finding : findings) {
    for (const auto& weighed : settings.ruleSeverities.value)
      if (weighed.ruleId == finding.ruleId) finding.severity = weighed.severity;
  }
  const auto floor = settings.minSeverity.value;
  std::erase_if(findings, [&](const review::Finding& finding) { return isBelow(finding.severity, floor); });
}

}  // namespace kestrelwood::api
