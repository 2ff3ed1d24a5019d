#include "service/core/rules/reviewed_file.hpp"

#include <algorithm>

#include "service/core/rules/line_text.hpp"
#include "service/core/rules/rule_catalogue.hpp"

namespace kestrelwood::rules {

ReviewedFile::ReviewedFile(const repository::FileChange& change) : change_(change), lines_(splitLines(change.newText)) {
  added_.reserve(static_cast<std::size_t>(std::max(change.addedLines, 0)));
  for (const auto& hunk : change.hunks)
    for (const auto& diffLine : hunk.lines)
      if (diffLine.kind == repository::LineKind::Added && diffLine.newNumber > 0)
        added_.push_back({diffLine.newNumber, diffLine.text()});
  // Hunks come in line order, so the lines usually are already.
  const auto byNumber = [](const AddedLine& a, const AddedLine& b) { return a.number < b.number; };
  if (!std::is_sorted(added_.begin(), added_.end(), byNumber)) std::stable_sort(added_.begin(), added_.end(), byNumber);
  added_.erase(std::unique(added_.begin(), added_.end(),
                           [](const AddedLine& a, const AddedLine& b) { return a.number == b.number; }),
               added_.end());
}

std::string_view ReviewedFile::line(int number) const {
  if (number < 1 || number > lineCount()) return {};
  return lines_[static_cast<std::size_t>(number - 1)];
}

bool ReviewedFile::isAdded(int number) const {
  const auto it =
      std::lower_bound(added_.begin(), added_.end(), number, [](const AddedLine& a, int n) { return a.number < n; });
  return it != added_.end() && it->number == number;
}

std::optional<int> ReviewedFile::firstAddedIn(int first, int last) const {
  const auto it =
      std::lower_bound(added_.begin(), added_.end(), first, [](const AddedLine& a, int n) { return a.number < n; });
  if (it == added_.end() || it->number > last) return std::nullopt;
  return it->number;
}

review::Finding ReviewedFile::finding(std::string_view ruleId, int line) const {
  const Rule& rule = catalogueRule(ruleId);
  review::Finding finding;
  finding.ruleId = rule.id;
  finding.severity = rule.severity;
  finding.category = rule.category;
  finding.file = change_.path;
  finding.line = line;
  finding.title = rule.title;
  finding.explanation = rule.explanation;
  finding.recommendation = rule.recommendation;
  return finding;
}

void ReviewedFile::attachFix(review::Finding& finding, int startLine, int count, std::vector<std::string> replacement,
                             std::string_view language) const {
  if (startLine < 1 || count < 0 || startLine - 1 + count > lineCount()) return;
  review::Fix fix;
  fix.startLine = startLine;
  for (int i = 0; i < count; ++i) fix.originalLines.emplace_back(withoutCr(line(startLine + i)));
  for (auto& text : replacement) text = std::string(withoutCr(text));
  fix.replacementLines = std::move(replacement);
  finding.suggestedLines = fix.replacementLines;
  finding.codeLanguage = language;
  finding.fix = std::move(fix);
}

}  // namespace kestrelwood::rules
