#include "service/core/api/review_summary.hpp"

#include <array>
#include <map>

#include "service/core/review/project_template.hpp"

namespace kestrelwood::api {
namespace {

std::string counted(std::size_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string skipReasonWords(repository::SkipReason reason, std::size_t count) {
  switch (reason) {
    case repository::SkipReason::Binary: return counted(count, "binary", "binary");
    case repository::SkipReason::LockFile: return counted(count, "lock file", "lock files");
    case repository::SkipReason::Vendored: return counted(count, "vendored", "vendored");
    case repository::SkipReason::Generated: return counted(count, "generated", "generated");
    case repository::SkipReason::TooLarge: return counted(count, "over the size limit", "over the size limit");
    case repository::SkipReason::SymbolicLink: return counted(count, "symbolic link", "symbolic links");
    case repository::SkipReason::Submodule: return counted(count, "submodule", "submodules");
    case repository::SkipReason::IgnoredBySettings:
      return counted(count, "ignored by .kestrelwood.yml", "ignored by .kestrelwood.yml");
  }
  return counted(count, "other", "other");
}

std::string joinList(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += i + 1 == parts.size() ? " and " : ", ";
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string summarizeReview(const SummaryFacts& facts) {
  const auto& changes = facts.changes;
  int added = 0, removed = 0;
  for (const auto& file : changes.files) {
    added += file.addedLines;
    removed += file.removedLines;
  }

  std::string text = "Reviewed " + counted(changes.files.size(), "file", "files") + " (+" + std::to_string(added) +
                     " −" + std::to_string(removed) + " lines) of " + changes.targetBranch +
                     " since its merge base with " + changes.baseBranch + " (" + changes.mergeBase.substr(0, 7) + ")";
  if (changes.includesWorkingTree) text += ", uncommitted and untracked changes included";
  const bool both = facts.templates.terraform && facts.templates.ansible;
  text += ", with " + facts.providerName + " and the " + review::describeTemplates(facts.templates) +
          (both ? " templates" : " template");
  text += facts.templatesDetected ? " (detected from the changed files)." : ".";

  if (facts.findings.empty()) {
    text += " No findings.";
  } else {
    std::array<std::size_t, 3> bySeverity{};
    for (const auto& finding : facts.findings) ++bySeverity[static_cast<std::size_t>(finding.severity)];
    std::vector<std::string> parts;
    for (auto severity : {review::Severity::High, review::Severity::Medium, review::Severity::Low}) {
      const auto count = bySeverity[static_cast<std::size_t>(severity)];
      if (count > 0) parts.push_back(std::to_string(count) + " " + std::string(review::severityWord(severity)));
    }
    text += " " + counted(facts.findings.size(), "finding", "findings") + ": " + joinList(parts) + ".";
  }
  if (facts.dismissed > 0)
    text += " " + counted(facts.dismissed, "dismissed finding", "dismissed findings") + " left out.";
  if (!facts.dismissalsProblem.empty())
    text += " " + facts.dismissalsProblem + " Until then, the findings dismissed there are not left out.";

  if (!changes.skipped.empty()) {
    std::map<repository::SkipReason, std::size_t> byReason;
    for (const auto& skipped : changes.skipped) ++byReason[skipped.reason];
    std::vector<std::string> parts;
    for (const auto& [reason, count] : byReason) parts.push_back(skipReasonWords(reason, count));
    text += " Not reviewed: " + counted(changes.skipped.size(), "file", "files") + " (" + joinList(parts) + ").";
  }
  for (const auto& note : facts.notes) text += " " + note;
  return text;
}

}  // namespace kestrelwood::api
