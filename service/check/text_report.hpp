#pragma once
// The report for a person reading a terminal or a CI log.
#include <string>

#include "service/check/check_report.hpp"

namespace kestrelwood::check {

/// The review summary, a blank line, one line per finding
/// ("main.tf:8: HIGH [AWS-0107] Security group open to the internet"; no
/// ":line" when the finding has none, "(repository)" when it has no file,
/// no "[rule]" when it has no rule), a blank line after them, with a
/// baseline the line "3 findings in the baseline left out.", and the count
/// line ("2 findings: 1 high, 0 medium, 1 low. Check failed: 1 at or above
/// high."). Findings in the baseline are neither listed nor counted. Control characters in any text become "?", so that a provider's
/// or a file name's text cannot move the cursor or forge a line.
std::string renderTextReport(const CheckReport& report);

}  // namespace kestrelwood::check
