#include "service/check/text_report.hpp"

#include <cctype>

namespace kestrelwood::check {
namespace {

/// `text` with control characters (line breaks too, unless `keepLineBreaks`) as "?".
std::string printable(const std::string& text, bool keepLineBreaks = false) {
  std::string out = text;
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 || byte == 0x7f) && !(keepLineBreaks && c == '\n')) c = '?';
  }
  return out;
}

std::string upper(const std::string& word) {
  std::string out = word;
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string plural(int count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

std::string renderTextReport(const CheckReport& report) {
  std::string out = printable(report.summary, true);
  if (!out.empty() && !out.ends_with('\n')) out += '\n';
  out += '\n';

  bool anyReported = false;
  for (const auto& finding : report.findings) {
    if (finding.inBaseline) continue;
    anyReported = true;
    out += finding.file.empty() ? "(repository)" : printable(finding.file);
    if (finding.line > 0) out += ":" + std::to_string(finding.line);
    out += ": " + printable(upper(finding.severity));
    if (!finding.ruleId.empty()) out += " [" + printable(finding.ruleId) + "]";
    out += " " + printable(finding.title.empty() ? "(untitled finding)" : finding.title) + "\n";
  }
  if (anyReported) out += '\n';
  if (report.comparedWithBaseline) out += plural(report.inBaseline, "finding") + " in the baseline left out.\n";

  const std::string threshold(review::severityWord(report.failOn));
  out += plural(report.counts.total(), "finding") + ": " + std::to_string(report.counts.high) + " high, " +
         std::to_string(report.counts.medium) + " medium, " + std::to_string(report.counts.low) + " low. ";
  out += report.failed()
             ? "Check failed: " + std::to_string(report.atOrAboveFailOn) + " at or above " + threshold + ".\n"
             : "Check passed: none at or above " + threshold + ".\n";
  return out;
}

}  // namespace kestrelwood::check
