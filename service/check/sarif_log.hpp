#pragma once
// The report for code-scanning tools: a SARIF 2.1.0 log with one run.
#include <nlohmann/json.hpp>

#include "service/check/check_report.hpp"

namespace kestrelwood::check {

inline constexpr const char* kSarifSchemaUri = "https://json.schemastore.org/sarif-2.1.0.json";

/// The run's tool is kestrelwood-review with one rule per distinct rule id
/// (in order of first use; a finding without one falls under its category);
/// each finding is a result with its rule's index, a level (high: error,
/// medium: warning, low: note), its plain text and the page's markdown, and
/// its place: the file as a percent-encoded reference relative to
/// %SRCROOT% (the working tree, in originalUriBaseIds) and the start line.
/// A finding without a file has no location, one without a line no region.
/// Each result carries its fingerprint as partialFingerprints
/// {"kestrelwood/v1": ...}, so code scanning follows it across commits;
/// with a baseline every result has a baselineState: "unchanged" for a
/// finding the baseline knows (it does not fail the check), else "new".
nlohmann::json renderSarifLog(const CheckReport& report);

}  // namespace kestrelwood::check
