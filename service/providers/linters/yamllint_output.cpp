#include "service/providers/linters/yamllint_output.hpp"

#include "service/core/rules/line_text.hpp"

namespace kestrelwood::providers {
namespace {

bool isRuleId(std::string_view id) {
  if (id.empty()) return false;
  for (const char c : id)
    if (!rules::isAsciiAlnum(c) && c != '-' && c != '_') return false;
  return true;
}

/// yamllint's page for a rule: its anchor spells the id with underscores.
std::string recommendationFor(std::string_view rule) {
  if (rule == "syntax" || rule == "yamllint") return "Make the file valid YAML; see https://yamllint.readthedocs.io/.";
  std::string anchor(rule);
  for (auto& c : anchor)
    if (c == '-') c = '_';
  return "See https://yamllint.readthedocs.io/en/stable/rules.html#module-yamllint.rules." + anchor + ".";
}

std::optional<LinterProblem> parseLine(std::string_view text) {
  const auto located = splitLocation(text);
  if (!located) return std::nullopt;
  auto rest = located->rest;
  review::Severity severity;
  if (rest.starts_with(" [error] ")) {
    severity = review::Severity::Medium;
    rest.remove_prefix(9);
  } else if (rest.starts_with(" [warning] ")) {
    severity = review::Severity::Low;
    rest.remove_prefix(11);
  } else {
    return std::nullopt;
  }

  LinterProblem problem;
  problem.file = reportedPath(located->file);
  problem.line = located->line;
  problem.severity = severity;
  problem.ruleId = "yamllint";
  const auto open = rest.rfind(" (");
  if (rest.ends_with(")") && open != std::string_view::npos) {
    const auto rule = rest.substr(open + 2, rest.size() - open - 3);
    if (isRuleId(rule)) {
      problem.ruleId = std::string(rule);
      rest = rest.substr(0, open);
    }
  }
  // yamllint calls most of its style rules errors (trailing spaces, the
  // final newline, indentation): hygiene, so low. A file YAML cannot read
  // or a key given twice (the first silently lost) stays medium.
  if (severity == review::Severity::Medium && !rules::isOneOf(problem.ruleId, {"syntax", "key-duplicates", "yamllint"}))
    problem.severity = review::Severity::Low;
  problem.message = std::string(rest);
  problem.recommendation = recommendationFor(problem.ruleId);
  return problem;
}

}  // namespace

std::optional<std::vector<LinterProblem>> parseYamllintOutput(std::string_view output) {
  return parseEachLine(output, parseLine);
}

}  // namespace kestrelwood::providers
