#include "service/providers/linters/linter_problem.hpp"

#include "service/core/rules/line_text.hpp"

namespace kestrelwood::providers {
namespace {

constexpr std::size_t kTitleLimit = 120;

/// `text` cut to at most `limit` bytes, never inside a UTF-8 character.
std::string_view cutAtCharacter(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::size_t digitRunEnd(std::string_view text, std::size_t from) {
  while (from < text.size() && rules::isAsciiDigit(text[from])) ++from;
  return from;
}

}  // namespace

review::Finding findingOf(std::string_view tool, const LinterProblem& problem, const rules::KnownSecrets& secrets) {
  review::Finding finding;
  finding.ruleId = problem.ruleId;
  finding.severity = problem.severity;
  finding.category = std::string(tool) + ":" + problem.ruleId;
  finding.file = problem.file;
  finding.line = problem.line;
  // The title is cut from the masked text, so that a cut never leaves part
  // of a secret that masking would no longer recognise.
  finding.explanation = secrets.mask(problem.message);
  finding.title = titleOf(finding.explanation);
  finding.recommendation = secrets.mask(problem.recommendation);
  return finding;
}

std::string titleOf(std::string_view message) {
  message = rules::trimmed(message);
  std::size_t end = message.size();
  for (std::size_t i = 0; i + 1 < message.size(); ++i) {
    if (message[i] == '.' && (message[i + 1] == ' ' || message[i + 1] == '\n')) {
      end = i;
      break;
    }
  }
  auto sentence = message.substr(0, end);
  while (!sentence.empty() && (sentence.back() == '.' || rules::isBlank(sentence.back()))) sentence.remove_suffix(1);

  const auto kept = cutAtCharacter(sentence, kTitleLimit);
  std::string title(kept);
  for (auto& c : title)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  if (!title.empty() && rules::isAsciiLower(title.front()))
    title.front() = static_cast<char>(title.front() - 'a' + 'A');
  if (kept.size() < sentence.size()) title += "…";
  return title;
}

std::string reportedPath(std::string_view path) {
  while (path.starts_with("./")) {
    path.remove_prefix(2);
    while (path.starts_with("/")) path.remove_prefix(1);
  }
  return std::string(path);
}

bool isBlankOutput(std::string_view output) { return output.find_first_not_of(" \t\r\n") == std::string_view::npos; }

std::optional<int> parseNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  int value = 0;
  for (const char c : digits) {
    if (!rules::isAsciiDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<LocatedText> splitLocation(std::string_view text) {
  for (auto colon = text.find(':', 1); colon != std::string_view::npos; colon = text.find(':', colon + 1)) {
    const auto lineEnd = digitRunEnd(text, colon + 1);
    if (lineEnd == colon + 1 || lineEnd >= text.size() || text[lineEnd] != ':') continue;
    const auto columnEnd = digitRunEnd(text, lineEnd + 1);
    if (columnEnd == lineEnd + 1 || columnEnd >= text.size() || text[columnEnd] != ':') continue;
    const auto line = parseNumber(text.substr(colon + 1, lineEnd - colon - 1));
    const auto column = parseNumber(text.substr(lineEnd + 1, columnEnd - lineEnd - 1));
    if (!line || !column) continue;
    return LocatedText{text.substr(0, colon), *line, *column, text.substr(columnEnd + 1)};
  }
  return std::nullopt;
}

}  // namespace kestrelwood::providers
