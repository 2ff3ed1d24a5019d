#pragma once
// The report for scripts: one JSON object.
#include <nlohmann/json.hpp>

#include "service/check/check_report.hpp"

namespace kestrelwood::check {

/// {"summary", "provider", "repository" (the working tree's top),
///  "findings": [{"file", "line", "severity", "category", "rule_id", "title",
///  "message" (the page's markdown), "fingerprint"}], "counts": {"high",
///  "medium", "low", "total"}, "fail_on", "failing" (findings at or above
///  fail_on), "passed", "exit_status" (0 or 1)}, and with a baseline
///  "in_baseline": how many findings were left out as known to it (they are
///  in neither "findings" nor "counts"). A finding without a file or a line
///  has null there. This document is also what a baseline file holds.
nlohmann::json renderJsonReport(const CheckReport& report);

}  // namespace kestrelwood::check
