#pragma once
// What one check found and what it decides: the review's outcome with the
// facts a report names (who reviewed, where), the findings counted by
// severity, and whether they fail the check. The report renderers read only
// this record.
#include <string>
#include <vector>

#include "service/core/api/review_runner.hpp"
#include "service/core/review/finding.hpp"

namespace kestrelwood::check {

struct SeverityCounts {
  int high = 0;
  int medium = 0;
  int low = 0;
  int total() const { return high + medium + low; }
};

struct CheckReport {
  std::string summary;
  std::vector<api::Suggestion> findings;  // in the review's order
  std::string provider;                   // the type of the provider that reviewed
  std::string workTree;                   // the top of the working tree, absolute, no trailing '/'
  review::Severity failOn = review::Severity::High;
  SeverityCounts counts;
  int atOrAboveFailOn = 0;  // how many findings fail the check
  bool failed() const { return atOrAboveFailOn > 0; }
  /// The process's exit status for a check that ran: 1 when it failed, else 0.
  int exitStatus() const { return failed() ? 1 : 0; }
};

/// Counts `outcome`'s findings and decides against `failOn`. A severity word
/// the core does not use counts as medium, so that it is neither lost nor
/// taken for the worst.
CheckReport makeCheckReport(api::ReviewOutcome outcome, std::string provider, std::string workTree,
                            review::Severity failOn);

/// "high", "medium" or "low" read back into a severity; other words: medium.
review::Severity severityOf(const std::string& word);

}  // namespace kestrelwood::check
