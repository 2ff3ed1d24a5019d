#pragma once
// The report for scripts: one JSON object.
#include <nlohmann/json.hpp>

#include "service/check/check_report.hpp"

namespace kestrelwood::check {

/// {"summary", "provider", "repository" (the working tree's top),
///  "findings": [{"file", "line", "severity", "category", "rule_id", "title",
///  "message" (the page's markdown)}], "counts": {"high", "medium", "low",
///  "total"}, "fail_on", "failing" (findings at or above fail_on), "passed",
///  "exit_status" (0 or 1)}. A finding without a file or a line has null there.
nlohmann::json renderJsonReport(const CheckReport& report);

}  // namespace kestrelwood::check
