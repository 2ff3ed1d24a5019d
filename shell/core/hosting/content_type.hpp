#pragma once
#include <string>
#include <string_view>

namespace kestrelwood {

/// True when `body`, after leading white space, begins with an HTML markup
/// tag such as "<!DOCTYPE HTML", "<HTML", "<HEAD" or "<SCRIPT" (any case)
/// followed by a blank or ">".
bool looksLikeHtml(std::string_view body);

/// The content type of a served page file: "text/html" when the body looks
/// like markup, otherwise decided by the extension of `path` ("js" →
/// "text/javascript", "css" → "text/css", ...), "text/html" when unknown.
std::string pageContentType(std::string_view path, std::string_view body);

}  // namespace kestrelwood
