/*
 * Judges a request by its method, path and headers alone and decides whether to refuse it, answer
 * it as a CORS preflight or route it. The checks run in a fixed order and the first that fails
 * settles the status and reason. Host and Origin come first; once an origin has matched, its CORS
 * headers stay in the decision through every later outcome. Header lookups return all matching
 * fields, so that duplicates can be counted and refused instead of one being picked. Nothing is
 * remembered between calls.
 */
#include "service/server/request_filter.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

namespace kestrelwood::http {
namespace {

using Action = FilterDecision::Action;

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes must be compared first: this form of std::equal reads as many characters from `b` as
  // `a` has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

/// Strips the optional white space (spaces and tabs) HTTP allows around a value.
std::string_view trimBlanks(std::string_view value) {
  const auto first = value.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = value.find_last_not_of(" \t");
  // For " 12\t", first is 1 and last is 2, so two characters are kept.
  return value.substr(first, last - first + 1);
}

/// Every value of the header `name` (case-insensitive), trimmed, in arrival order.
std::vector<std::string_view> valuesOf(const RequestHead& head, std::string_view name) {
  // The results are views, not copies, and must not outlive the text behind `head`.
  std::vector<std::string_view> values;
  for (const auto& field : head.headers)
    if (equalsIgnoringCase(field.name, name)) values.push_back(trimBlanks(field.value));
  return values;
}

// The port has to be present: with port 3030, "LOCALHOST:3030" matches but "localhost" does not. A
// foreign name that merely resolves to this machine fails too, since Host carries the name the
// client used, not the address.
bool hostNamesThisService(std::string_view host, int port) {
  const std::string suffix = ":" + std::to_string(port);
  return equalsIgnoringCase(host, "127.0.0.1" + suffix) || equalsIgnoringCase(host, "localhost" + suffix);
}

bool pathIsPlain(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  return std::none_of(path.begin(), path.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20; the cast
    // lets them pass.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

/// The media type of a Content-Type value ("application/json" of
/// "Application/JSON; charset=utf-8"), lower-cased.
std::string mediaTypeOf(std::string_view contentType) {
  // Trimming follows the cut at ';', so a blank before the semicolon goes as well.
  std::string type(trimBlanks(contentType.substr(0, contentType.find(';'))));
  std::transform(type.begin(), type.end(), type.begin(), lowerAscii);
  return type;
}

/// Whether `text` is a decimal number; `value` saturates at SIZE_MAX, which
/// is over any limit, so a huge length is "too large" rather than "invalid".
bool parseLength(std::string_view text, std::size_t& value) {
  // from_chars stops at the first character that is no digit and would read "12abc" as 12, hence
  // the check of the whole text.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  // On overflow from_chars leaves `value` untouched; without this assignment the caller's 0 would
  // stand and a huge body would count as empty.
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc::result_out_of_range)
    value = SIZE_MAX;
  return true;
}

}  // namespace

// Names the one origin given and does not check it, so callers must have matched it first. Vary
// tells caches that the answer depends on the Origin. The method list has to agree with the
// methods filterRequest accepts.
std::vector<HeaderField> corsHeaders(const std::string& origin) {
  return {
      {"Access-Control-Allow-Origin", origin},
      {"Vary", "Origin"},
      {"Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS"},
      {"Access-Control-Allow-Headers", "Content-Type"},
      // Lets the web view skip the preflight for ten minutes.
      {"Access-Control-Max-Age", "600"},
  };
}

FilterDecision filterRequest(const RequestHead& head, const FilterPolicy& policy) {
  FilterDecision decision;
  // Returns a copy of the decision as it stands, so headers meant for a refusal must be added
  // before the call.
  const auto refuse = [&decision](int status, std::string reason) {
    decision.action = Action::Refuse;
    decision.status = status;
    decision.reason = std::move(reason);
    return decision;
  };

  const auto hosts = valuesOf(head, "Host");
  if (hosts.size() != 1 || !hostNamesThisService(hosts.front(), policy.port))
    return refuse(421, "This service only answers requests addressed to 127.0.0.1:" + std::to_string(policy.port) +
                           " or localhost:" + std::to_string(policy.port) + ".");

  const auto origins = valuesOf(head, "Origin");
  if (origins.size() > 1) return refuse(403, "A request may carry only one Origin.");
  // A request without an Origin goes on with an empty corsOrigin and no CORS headers. One that is
  // sent must equal a listed origin exactly, letter case included.
  if (origins.size() == 1) {
    const auto& allowed = policy.allowedOrigins;
    if (std::find(allowed.begin(), allowed.end(), origins.front()) == allowed.end())
      return refuse(403, "Requests from this origin are not allowed.");
    // From here on every answer, refusals included, carries the CORS headers,
    // so that the page can read why a request failed.
    decision.corsOrigin = std::string(origins.front());
    decision.headers = corsHeaders(decision.corsOrigin);
  }

  const bool isGet = head.method == "GET";
  const bool isPost = head.method == "POST";
  const bool isDelete = head.method == "DELETE";
  const bool isOptions = head.method == "OPTIONS";
  if (!isGet && !isPost && !isDelete && !isOptions) {
    decision.headers.push_back({"Allow", "GET, POST, DELETE, OPTIONS"});
    return refuse(405, "Only GET, POST, DELETE and OPTIONS requests are supported.");
  }
  if (!pathIsPlain(head.path)) return refuse(400, "The request path is not valid.");

  // Refused even when a Content-Length is present, which leaves that header as the only statement
  // of the body's size.
  if (!valuesOf(head, "Transfer-Encoding").empty())
    return refuse(411, "Send the request body with a Content-Length; chunked bodies are not accepted.");
  if (!valuesOf(head, "Content-Encoding").empty())
    return refuse(415, "Compressed request bodies are not accepted.");

  const auto lengths = valuesOf(head, "Content-Length");
  std::optional<std::size_t> bodyLength;
  // Two fields are refused even if they agree; "5, 5" in a single field fails as not a number.
  if (lengths.size() > 1) return refuse(400, "A request may carry only one Content-Length.");
  if (lengths.size() == 1) {
    std::size_t value = 0;
    if (!parseLength(lengths.front(), value)) return refuse(400, "The Content-Length is not a number.");
    bodyLength = value;
  }

  if (!isPost) {
    // A missing length and a length of 0 both count as no body.
    if (bodyLength.value_or(0) > 0) return refuse(400, "A " + head.method + " request must not carry a body.");
    if (isOptions) {
      // An empty corsOrigin here means no Origin was sent, as an unlisted one was refused above.
      if (decision.corsOrigin.empty()) return refuse(403, "A preflight request must come from an allowed origin.");
      decision.action = Action::AnswerPreflight;
      decision.status = 204;
      return decision;
    }
    decision.action = Action::Route;
    return decision;
  }

  // An HTML form cannot send application/json, and a browser script on another origin needs a
  // successful preflight before it may.
  const auto contentTypes = valuesOf(head, "Content-Type");
  if (contentTypes.size() != 1 || mediaTypeOf(contentTypes.front()) != "application/json")
    return refuse(415, "A POST request must have the Content-Type application/json.");
  if (!bodyLength) return refuse(411, "A POST request needs a Content-Length.");
  // A body of exactly the limit passes, and so does a length of 0. Lengths that saturated in
  // parseLength end here as 413.
  if (*bodyLength > policy.maxBodyBytes)
    return refuse(413, "The request body is larger than the limit of " + std::to_string(policy.maxBodyBytes) +
                           " bytes.");
  decision.action = Action::Route;
  return decision;
}

}  // namespace kestrelwood::http
