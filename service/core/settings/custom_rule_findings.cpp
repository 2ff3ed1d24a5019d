/*
 * Walks the added lines of a change set, runs the rule engine on each and turns every match into a
 * finding. The engine is built once, before the loops, because building it compiles the patterns.
 * The match is moved into the finding, whose fix pairs the original line with the rewritten one
 * split into lines.
 */
#include "service/core/settings/custom_rule_findings.hpp"

#include "service/core/review/code_language.hpp"
#include "service/core/rules/line_text.hpp"
#include "service/core/settings/custom_rule_engine.hpp"

namespace kestrelwood::settings {
namespace {

/// A fix template may hold line breaks: the matched line then becomes
/// several. Each piece without a trailing '\r', as a fix writes lines.
std::vector<std::string> linesOf(std::string_view text) {
  // "a\r\nb" gives "a" and "b", and "a\n" gives "a" and an empty line. Empty text still gives one
  // empty line, so a fix that erases everything leaves a blank line in place of the old one.
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find('\n', start);
    lines.emplace_back(rules::withoutCr(text.substr(start, end == std::string_view::npos ? end : end - start)));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

review::Finding findingOf(const repository::FileChange& file, std::string_view lineText, CustomRuleMatch match) {
  review::Finding finding;
  finding.ruleId = std::move(match.ruleId);
  finding.severity = match.severity;
  finding.category = kCustomRuleCategory;
  finding.file = file.path;
  finding.line = match.line;
  finding.title = std::move(match.title);
  finding.explanation = match.message.empty()
                            ? "The line matches this rule of the repository's " + std::string(kSettingsFileName) + "."
                            : std::move(match.message);
  // Stripped like the pieces from linesOf, so that a '\r' alone cannot make an unchanged line look
  // rewritten.
  const std::string original(rules::withoutCr(lineText));
  auto replacement = match.fixedLine ? linesOf(*match.fixedLine) : std::vector<std::string>{};
  // A fix that leaves the line as it is would be no fix at all.
  if (!replacement.empty() && !(replacement.size() == 1 && replacement.front() == original)) {
    finding.recommendation = "Rewrite the line as the rule's fix does.";
    finding.fix = review::Fix{.startLine = match.line, .originalLines = {original}, .replacementLines = std::move(replacement)};
    // Split the same way as the replacement, but from the masked text, since these lines are for
    // display.
    finding.suggestedLines = linesOf(match.shownFixedLine.value_or(""));
    finding.codeLanguage = review::codeLanguageOf(file.path);
  } else {
    finding.recommendation = "Change the line so that it follows the rule.";
  }
  return finding;
}

}  // namespace

std::vector<review::Finding> customRuleFindings(std::span<const CustomRule> rules, const repository::ChangeSet& changes,
                                                const rules::KnownSecrets& secrets) {
  std::vector<review::Finding> findings;
  const CustomRuleEngine engine(rules);
  if (engine.empty()) return findings;
  for (const auto& file : changes.files) {
    for (const auto& hunk : file.hunks) {
      for (const auto& line : hunk.lines) {
        // Context and removed lines are passed over, as is a line without a positive number in the
        // new file, which a finding could not point at.
        if (line.kind != repository::LineKind::Added || line.newNumber <= 0) continue;
        for (auto& match : engine.match(file.path, line.newNumber, line.text(), secrets))
          findings.push_back(findingOf(file, line.text(), std::move(match)));
      }
    }
  }
  return findings;
}

}  // namespace kestrelwood::settings
