#pragma once
// A finding's text for readers that show plain text (SARIF's message.text,
// which code-scanning tools print as is): its title, then the explanation
// and the recommendation, without the page's markdown.
#include <string>

#include "service/core/api/review_runner.hpp"

namespace kestrelwood::check {

/// The title (or the rule id when there is none), then the explanation and
/// "Recommendation: " with the recommendation, each after a blank line.
std::string plainMessage(const api::Suggestion& finding);

}  // namespace kestrelwood::check
