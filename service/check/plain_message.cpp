#include "service/check/plain_message.hpp"

namespace kestrelwood::check {

std::string plainMessage(const api::Suggestion& finding) {
  std::string title = finding.title;
  if (title.empty()) title = finding.ruleId.empty() ? "Finding" : finding.ruleId;
  std::string text = title;
  if (!finding.explanation.empty()) text += "\n\n" + finding.explanation;
  if (!finding.recommendation.empty()) text += "\n\nRecommendation: " + finding.recommendation;
  return text;
}

}  // namespace kestrelwood::check
