#include "service/core/review/suggestion_message.hpp"

#include <algorithm>
#include <cctype>

namespace kestrelwood::review {
namespace {

/// One paragraph: line breaks become spaces and the ends are trimmed, so the
/// page sees exactly one line and no stray heading or list marker after a break.
std::string oneLine(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) out += (c == '\n' || c == '\r') ? ' ' : c;
  const auto first = out.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(" \t") - first + 1);
}

/// The page reads the fence's language as a run of word characters; anything
/// else would spill into the block's first line.
std::string fenceLanguage(const std::string& language) {
  std::string out;
  for (char c : language)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') out += c;
  return out;
}

bool fitsInFence(const std::vector<std::string>& lines) {
  return std::none_of(lines.begin(), lines.end(),
                      [](const std::string& line) { return line.find("```") != std::string::npos; });
}

/// The recommendation pointing at the fixed lines that follow it: ", as
/// below" closes its first sentence.
std::string pointingBelow(const std::string& recommendation) {
  if (recommendation.empty() || recommendation.find("as below") != std::string::npos) return recommendation;
  auto stop = recommendation.find(". ");
  if (stop == std::string::npos) stop = recommendation.ends_with('.') ? recommendation.size() - 1 : recommendation.size();
  return recommendation.substr(0, stop) + ", as below" + recommendation.substr(stop);
}

}  // namespace

std::string renderSuggestionMessage(const Finding& finding) {
  std::string title = oneLine(finding.title);
  if (!finding.ruleId.empty()) title += (title.empty() ? "(" : " (") + oneLine(finding.ruleId) + ")";

  const bool showsFix = !finding.suggestedLines.empty() && fitsInFence(finding.suggestedLines);
  const auto recommendation = oneLine(finding.recommendation);
  std::string message = "**" + title + "**\n\n" + oneLine(finding.explanation) +
                        "\n\nRecommendation: " + (showsFix ? pointingBelow(recommendation) : recommendation);
  if (showsFix) {
    message += "\n\n```" + fenceLanguage(finding.codeLanguage) + "\n";
    for (const auto& line : finding.suggestedLines) message += line + "\n";
    message += "```";
  }
  return message;
}

}  // namespace kestrelwood::review
