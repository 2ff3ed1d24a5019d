// Fuzz target: arbitrary bytes read as an HTTP request head (request line,
// then "name: value" lines up to a blank line), run through the request
// filter. Properties: no crash on any bytes; a request routed to the
// endpoints has exactly one Host naming 127.0.0.1 or localhost with the
// port, no foreign Origin, a GET or POST method, a plain path, no
// transfer or content coding, and, for a POST, the JSON content type and a
// length within the limit; CORS headers go only to an allowed origin, which
// is echoed, never "*"; and the log line of any head stays one printable line.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "service/server/request_filter.hpp"
#include "service/server/request_log.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace kestrelwood::http;

namespace {

const std::vector<std::string> kAllowed = {std::string(kPageOrigin), "http://localhost:5173"};

RequestHead decodeHead(std::string_view bytes) {
  RequestHead head;
  bool first = true;
  while (!bytes.empty()) {
    const auto end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      const auto space = line.find(' ');
      head.method = std::string(line.substr(0, space));
      if (space == std::string_view::npos) continue;
      const auto target = line.substr(space + 1);
      head.path = std::string(target.substr(0, std::min(target.find(' '), target.find('?'))));
      continue;
    }
    if (line.empty()) break;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    head.headers.push_back({std::string(line.substr(0, colon)), std::string(line.substr(colon + 1))});
  }
  return head;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

std::vector<std::string> values(const RequestHead& head, std::string_view name) {
  std::vector<std::string> found;
  for (const auto& field : head.headers)
    if (lower(field.name) == name) found.push_back(trimmed(field.value));
  return found;
}

bool isAllowed(const std::string& origin) { return std::find(kAllowed.begin(), kAllowed.end(), origin) != kAllowed.end(); }

/// A decimal length within the limit (no sign, no blanks, any leading zeros).
bool lengthWithinLimit(const std::string& text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
    return false;
  const auto significant = text.find_first_not_of('0');
  if (significant == std::string::npos) return true;
  const std::string digits = text.substr(significant);
  return digits.size() <= 7 && std::stoul(digits) <= kMaxBodyBytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const RequestHead head = decodeHead(bytes);
  FilterPolicy policy;
  policy.allowedOrigins = kAllowed;
  const FilterDecision decision = filterRequest(head, policy);

  const auto origins = values(head, "origin");
  const bool originAllowed = origins.size() == 1 && isAllowed(origins.front());

  if (decision.action == FilterDecision::Action::Route) {
    const auto hosts = values(head, "host");
    FUZZ_CHECK(hosts.size() == 1 && (lower(hosts.front()) == "127.0.0.1:3030" || lower(hosts.front()) == "localhost:3030"),
               "a routed request names this service in exactly one Host");
    FUZZ_CHECK(origins.empty() || originAllowed, "a routed request has no foreign Origin");
    FUZZ_CHECK(head.method == "GET" || head.method == "POST", "only GET and POST are routed");
    FUZZ_CHECK(!head.path.empty() && head.path.front() == '/' &&
                   std::none_of(head.path.begin(), head.path.end(),
                                [](unsigned char c) { return c < 0x20 || c == 0x7f; }),
               "a routed path is plain");
    FUZZ_CHECK(values(head, "transfer-encoding").empty() && values(head, "content-encoding").empty(),
               "a routed request has no transfer or content coding");
    const auto lengths = values(head, "content-length");
    if (head.method == "POST") {
      const auto types = values(head, "content-type");
      FUZZ_CHECK(types.size() == 1 && trimmed(lower(types.front().substr(0, types.front().find(';')))) == "application/json",
                 "a routed POST says application/json");
      FUZZ_CHECK(lengths.size() == 1 && lengthWithinLimit(lengths.front()), "a routed POST has a length within the limit");
    } else {
      FUZZ_CHECK(lengths.empty() || (lengths.size() == 1 && lengthWithinLimit(lengths.front()) &&
                                     lengths.front().find_first_not_of('0') == std::string::npos),
                 "a routed GET has no body");
    }
  } else if (decision.action == FilterDecision::Action::AnswerPreflight) {
    FUZZ_CHECK(head.method == "OPTIONS" && decision.status == 204 && originAllowed,
               "only an allowed origin's OPTIONS gets a preflight answer");
  } else {
    const int status = decision.status;
    FUZZ_CHECK(status == 400 || status == 403 || status == 405 || status == 411 || status == 413 || status == 415 ||
                   status == 421,
               "a refusal has one of the filter's statuses");
    FUZZ_CHECK(!decision.reason.empty(), "a refusal says why");
  }

  std::vector<std::string> allowOrigin;
  for (const auto& field : decision.headers) {
    FUZZ_CHECK(field.value != "*", "no header answers a wildcard");
    if (lower(field.name) == "access-control-allow-origin") allowOrigin.push_back(field.value);
  }
  if (decision.corsOrigin.empty()) {
    FUZZ_CHECK(allowOrigin.empty(), "no CORS headers without an allowed origin");
  } else {
    FUZZ_CHECK(originAllowed && decision.corsOrigin == origins.front(), "only the request's own allowed origin is echoed");
    FUZZ_CHECK(allowOrigin == std::vector<std::string>{decision.corsOrigin}, "the allowed origin is echoed once");
  }

  const std::string line = requestLogLine(head.method, head.path, decision.status, 0);
  FUZZ_CHECK(std::all_of(line.begin(), line.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7f; }),
             "a log line is one printable line");
  return 0;
}
