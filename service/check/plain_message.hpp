#pragma once
// A finding's text for readers that show plain text (SARIF's message.text,
// which code-scanning tools print as is): its title, then the explanation
// and the recommendation, without the page's markdown.
#include <string>

#include "service/core/api/review_runner.hpp"

namespace kestrelwood::check {

/// The title, a blank line, and the message's paragraphs after its bold
/// title line, up to the fenced block of fixed lines. A message not in the
/// shape the core renders (see renderSuggestionMessage) is kept whole after
/// the title.
std::string plainMessage(const api::Suggestion& finding);

}  // namespace kestrelwood::check
