#pragma once
// What one check found and what it decides: the review's findings with
// their fingerprints and the facts a report names (who reviewed, where),
// set against a baseline when there is one, the findings counted by
// severity, and whether they fail the check. The report renderers read
// only this record.
#include <string>
#include <vector>

#include "service/check/known_findings.hpp"
#include "service/core/api/review_runner.hpp"
#include "service/core/review/finding.hpp"

namespace kestrelwood::check {

/// A finding as a check reports it: the page's suggestion and its
/// fingerprint (history::fingerprintFinding), by which a baseline knows it
/// again after its line has moved.
struct CheckFinding : api::Suggestion {
  std::string fingerprint;
  /// Known to the baseline the check was given: neither reported as found
  /// nor counted.
  bool inBaseline = false;
};

/// What the review gave a check, before anything is decided.
struct CheckReview {
  std::string summary;
  std::vector<CheckFinding> findings;  // in the review's order
  std::string provider;                // the type of the provider that reviewed
  std::string workTree;                // the top of the working tree, absolute, no trailing '/'
};

struct SeverityCounts {
  int high = 0;
  int medium = 0;
  int low = 0;
  int total() const { return high + medium + low; }
};

struct CheckReport {
  std::string summary;
  /// Every finding of the review in its order, those in the baseline
  /// included (marked inBaseline): only SARIF shows them, as unchanged.
  std::vector<CheckFinding> findings;
  std::string provider;
  std::string workTree;
  review::Severity failOn = review::Severity::High;
  bool comparedWithBaseline = false;
  int inBaseline = 0;     // findings left out as known to the baseline
  SeverityCounts counts;  // of the findings not in the baseline
  int atOrAboveFailOn = 0;  // how many of those fail the check
  bool failed() const { return atOrAboveFailOn > 0; }
  /// The process's exit status for a check that ran: 1 when it failed, else 0.
  int exitStatus() const { return failed() ? 1 : 0; }
};

/// Sets `reviewed`'s findings against `baseline` (null: none given), counts
/// those it does not know and decides against `failOn`. A severity word the
/// core does not use counts as medium, so that it is neither lost nor taken
/// for the worst.
CheckReport makeCheckReport(CheckReview reviewed, review::Severity failOn, const KnownFindings* baseline = nullptr);

/// "high", "medium" or "low" read back into a severity; other words: medium.
review::Severity severityOf(const std::string& word);

}  // namespace kestrelwood::check
