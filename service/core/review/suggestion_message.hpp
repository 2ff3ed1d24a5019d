#pragma once
// The text of a finding as the page's light markdown: the page bolds the
// title, draws the explanation and the recommendation as paragraphs, and
// shows the fenced block of fixed lines in the card's left column.
#include <string>

#include "service/core/review/finding.hpp"

namespace kestrelwood::review {

/// "**<title> (<rule id>)**", a blank line, the explanation, a blank line,
/// "Recommendation: <recommendation>", and, when the finding has suggested
/// lines, a blank line and a fenced block of them tagged with its code
/// language; the recommendation then says "as below" after its first
/// sentence. Line breaks inside the title, explanation and recommendation
/// become spaces, so that each stays one paragraph. The block is left out
/// when a suggested line holds three backticks, which would end it early.
std::string renderSuggestionMessage(const Finding& finding);

}  // namespace kestrelwood::review
