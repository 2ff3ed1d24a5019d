#include "service/providers/linters/cppcheck_output.hpp"

#include "service/core/rules/line_text.hpp"

namespace kestrelwood::providers {
namespace {

bool isWord(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!rules::isWordChar(c) && c != '-') return false;
  return true;
}

std::optional<LinterProblem> parseLine(std::string_view text) {
  const auto located = splitLocation(text);
  if (!located) return std::nullopt;
  const auto rest = located->rest;
  const auto severityEnd = rest.find(':');
  if (severityEnd == std::string_view::npos) return std::nullopt;
  const auto idEnd = rest.find(':', severityEnd + 1);
  if (idEnd == std::string_view::npos) return std::nullopt;
  const auto severity = rest.substr(0, severityEnd);
  const auto id = rest.substr(severityEnd + 1, idEnd - severityEnd - 1);
  if (!isWord(severity) || !isWord(id)) return std::nullopt;

  LinterProblem problem;
  problem.file = reportedPath(located->file);
  problem.line = located->line;
  problem.ruleId = std::string(id);
  problem.severity = severity == "error"     ? review::Severity::High
                     : severity == "warning" ? review::Severity::Medium
                                             : review::Severity::Low;
  problem.message = std::string(rest.substr(idEnd + 1));
  problem.recommendation =
      "See the cppcheck manual, https://cppcheck.sourceforge.io/manual.html, for the check " + problem.ruleId + ".";
  return problem;
}

}  // namespace

std::optional<std::vector<LinterProblem>> parseCppcheckOutput(std::string_view output) {
  return parseEachLine(output, parseLine);
}

}  // namespace kestrelwood::providers
