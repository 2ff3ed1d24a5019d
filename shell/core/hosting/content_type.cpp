/*
 * Picks a content type by looking at the body first and the file name second. A body that starts
 * with a known tag is reported as HTML whatever its extension; otherwise the text after the last
 * dot of the file name is looked up in a small table.
 */
#include "shell/core/hosting/content_type.hpp"

#include <array>
#include <cctype>

namespace kestrelwood {

namespace {

// Only `text` is upper-cased, so `prefix` has to be given in capitals. The casts keep bytes above
// 127 from reaching toupper as negative values.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(prefix[i])) return false;
  }
  return true;
}

// The tags the usual browser sniffing treats as the start of an HTML body.
constexpr std::array<std::string_view, 17> kHtmlTags = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE",
    "<A",             "<STYLE", "<TITLE", "<B",     "<BODY",   "<BR", "<P",  "<!--"};

struct Extension {
  std::string_view name;
  std::string_view contentType;
};
constexpr std::array<Extension, 9> kExtensions = {{
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"html", "text/html"},
    {"htm", "text/html"},
    {"json", "application/json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"ico", "image/vnd.microsoft.icon"},
}};

}  // namespace

bool looksLikeHtml(std::string_view body) {
  size_t start = 0;
  while (start < body.size() && (body[start] == ' ' || body[start] == '\t' || body[start] == '\n' ||
                                 body[start] == '\r' || body[start] == '\f')) {
    ++start;
  }
  const std::string_view rest = body.substr(start);
  for (std::string_view tag : kHtmlTags) {
    // The tag must have a byte after it, which also keeps the next index in range: a body of just
    // "<P" is not HTML, and "<PRE>" fails because "R" follows "<P".
    if (!startsWithNoCase(rest, tag) || rest.size() == tag.size()) continue;
    const char next = rest[tag.size()];
    if (next == ' ' || next == '>') return true;
  }
  return false;
}

std::string pageContentType(std::string_view path, std::string_view body) {
  if (looksLikeHtml(body)) return "text/html";
  // Cutting at the last slash first keeps a dot in a folder name out of the search: "v1.2/app" has
  // no extension.
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string ext(name.substr(dot + 1));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& known : kExtensions) {
      if (known.name == ext) return std::string(known.contentType);
    }
  }
  return "text/html";
}

}  // namespace kestrelwood
