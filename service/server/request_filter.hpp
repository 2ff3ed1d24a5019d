#pragma once
// The review service's security filter: decides from the request head alone,
// before any body byte is read, whether a request may reach the endpoints.
// It stops DNS-rebinding pages (Host), foreign pages (Origin), cross-site
// "simple" requests that need no preflight (Content-Type), bodies the server
// cannot bound or read safely (length, chunked, compressed) and methods the
// service does not speak.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelwood::http {

/// The origin of the Kestrelwood page: always allowed.
inline constexpr std::string_view kPageOrigin = "kestrelwood://localhost";
/// The largest request body accepted: 1 MiB.
inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

struct HeaderField {
  std::string name;
  std::string value;
};

/// What the filter sees of a request: the method, the path without query
/// string, and the header fields as received (names in any case, repeats
/// kept, values with or without surrounding blanks).
struct RequestHead {
  std::string method;
  std::string path;
  std::vector<HeaderField> headers;
};

struct FilterPolicy {
  /// The port the server listens on; Host must name it.
  int port = 3030;
  /// Origins whose pages may call the service, compared exactly.
  std::vector<std::string> allowedOrigins{std::string(kPageOrigin)};
  std::size_t maxBodyBytes = kMaxBodyBytes;
};

struct FilterDecision {
  enum class Action {
    Route,            // hand the request to the endpoints
    AnswerPreflight,  // answer 204 with `headers`
    Refuse,           // answer `status` with {"error": reason} and `headers`
  };
  Action action = Action::Refuse;
  int status = 0;  // 204 for a preflight, the refusal status, 0 to route
  std::string reason;
  /// The allowed origin the request came from, empty when it sent none or
  /// was refused before its origin was known to be allowed.
  std::string corsOrigin;
  /// Headers every answer to this request carries: the CORS headers when
  /// `corsOrigin` is set, Allow on a 405.
  std::vector<HeaderField> headers;
};

/// Pure; safe to call from any thread.
///
/// Checks, in this order (the first failure decides):
///   421  Host missing, repeated, or not 127.0.0.1:<port> / localhost:<port>
///        (host name case-insensitive). Nothing else is answered, so a
///        DNS-rebinding page learns nothing.
///   403  Origin repeated or present and not an allowed origin; no CORS
///        headers. A request without Origin (curl, native clients) goes on.
///   405  a method other than GET, POST, DELETE, OPTIONS (with Allow).
///   400  a path that does not start with "/" or holds control characters.
///   411  any Transfer-Encoding: bodies must come with a Content-Length.
///   415  any Content-Encoding.
///   400  Content-Length repeated or not a decimal number.
///   400  a GET, DELETE or OPTIONS request with a body.
///   403  an OPTIONS preflight without an allowed origin; 204 with one.
///   415  a POST whose Content-Type is not application/json (parameters allowed).
///   411  a POST without Content-Length.
///   413  a POST whose Content-Length exceeds the limit.
FilterDecision filterRequest(const RequestHead& head, const FilterPolicy& policy);

/// The CORS headers answered to an allowed origin: the origin echoed (never
/// "*") with Vary: Origin, the methods GET, POST, DELETE, OPTIONS and the request
/// header Content-Type.
std::vector<HeaderField> corsHeaders(const std::string& origin);

}  // namespace kestrelwood::http
