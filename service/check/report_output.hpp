#pragma once
// The report as the bytes written to standard output, in the asked format.
#include <string>

#include "service/check/check_options.hpp"
#include "service/check/check_report.hpp"

namespace kestrelwood::check {

/// Text as renderTextReport gives it; JSON and SARIF indented by two spaces
/// and ending with a line break. Bytes that are not UTF-8 (a file name
/// git stored in another encoding, a provider's broken answer) become U+FFFD
/// in JSON and SARIF, which must be UTF-8.
std::string renderReport(const CheckReport& report, ReportFormat format);

}  // namespace kestrelwood::check
