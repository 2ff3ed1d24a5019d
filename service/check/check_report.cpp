#include "service/check/check_report.hpp"

namespace kestrelwood::check {
namespace {

/// Higher is worse.
int rank(review::Severity severity) {
  switch (severity) {
    case review::Severity::High:
      return 3;
    case review::Severity::Medium:
      return 2;
    case review::Severity::Low:
      return 1;
  }
  return 2;
}

}  // namespace

review::Severity severityOf(const std::string& word) {
  if (word == "high") return review::Severity::High;
  if (word == "low") return review::Severity::Low;
  return review::Severity::Medium;
}

CheckReport makeCheckReport(CheckReview reviewed, review::Severity failOn, const KnownFindings* baseline) {
  CheckReport report;
  report.summary = std::move(reviewed.summary);
  report.findings = std::move(reviewed.findings);
  report.provider = std::move(reviewed.provider);
  report.workTree = std::move(reviewed.workTree);
  report.failOn = failOn;
  report.comparedWithBaseline = baseline != nullptr;
  KnownFindings known = baseline ? *baseline : KnownFindings();
  for (auto& finding : report.findings) {
    finding.inBaseline = known.take(finding.fingerprint);
    if (finding.inBaseline) {
      ++report.inBaseline;
      continue;
    }
    const review::Severity severity = severityOf(finding.severity);
    switch (severity) {
      case review::Severity::High:
        ++report.counts.high;
        break;
      case review::Severity::Medium:
        ++report.counts.medium;
        break;
      case review::Severity::Low:
        ++report.counts.low;
        break;
    }
    if (rank(severity) >= rank(failOn)) ++report.atOrAboveFailOn;
  }
  return report;
}

}  // namespace kestrelwood::check
