#include "service/check/plain_message.hpp"

namespace kestrelwood::check {

std::string plainMessage(const api::Suggestion& finding) {
  std::string body = finding.message;
  // The core's message is "**title (rule)**", the paragraphs (each one line),
  // then an optional fence: "\n\n```" can only start that fence.
  if (body.starts_with("**")) {
    const auto titleEnd = body.find("\n\n");
    body = titleEnd == std::string::npos ? std::string() : body.substr(titleEnd + 2);
    if (const auto fence = body.find("\n\n```"); fence != std::string::npos)
      body.erase(fence);
    else if (body.starts_with("```"))
      body.clear();
  }
  while (!body.empty() && (body.back() == '\n' || body.back() == ' ')) body.pop_back();

  std::string title = finding.title;
  if (title.empty()) title = finding.ruleId.empty() ? "Finding" : finding.ruleId;
  if (body.empty()) return title;
  return title + "\n\n" + body;
}

}  // namespace kestrelwood::check
