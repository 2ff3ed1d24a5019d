#pragma once
// One HTTP exchange with a model server over libcurl: GET, or POST of a
// JSON body, bounded by a deadline and a cap on the answer's size. Only
// http and https are spoken, redirects are never followed (a key must not
// travel to another host) and a request that carries a key is refused over
// plain http unless the host is this machine. Transport failures throw a
// typed TransportError, whose text never holds the key; the caller turns it
// into a sentence for the user.
// Thread: safe to call from several threads at once (one curl handle per call).
#include <chrono>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrelwood::providers {

enum class HttpMethod { Get, Post };

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // name, value
  std::string body;  // a POST's JSON text, sent as application/json
  std::chrono::steady_clock::time_point deadline;  // the whole exchange ends by then
  std::chrono::milliseconds connectTimeout{10000};  // the deadline still applies when it is sooner
  std::size_t responseLimit = 16u << 20;            // answer bytes; the transfer is aborted past it
  /// The key one of the headers carries, or empty. It decides whether plain
  /// http is allowed, and is masked out of every error text.
  std::string credential;
  /// Once requested, the connection is closed within a fraction of a second
  /// and the call throws TransportFailure::Cancelled.
  std::stop_token stop = {};
  /// Called with each piece of the answer's body as it arrives (a streamed
  /// answer); the body is collected all the same. Must not throw.
  std::function<void(std::string_view)> onBody = {};
};

struct HttpResponse {
  long status = 0;
  std::string body;
  std::string redirectUrl;  // where a 3xx answer pointed (not followed), else empty
};

enum class TransportFailure {
  BadAddress,   // not an http or https URL
  InsecureKey,  // a key over plain http to a host that is not this machine
  Unresolved,   // the host name did not resolve
  Refused,      // nothing accepted the connection
  TimedOut,     // the deadline passed before the answer was complete
  TooLarge,     // the answer passed responseLimit
  Truncated,    // the connection closed before the announced answer was complete
  Cancelled,    // the request's stop token asked for the end
  Other,        // TLS, a broken connection, ...
};

class TransportError : public std::runtime_error {
 public:
  TransportError(TransportFailure failure, const std::string& detail)
      : std::runtime_error(detail), failure_(failure) {}
  TransportFailure failure() const { return failure_; }

 private:
  TransportFailure failure_;
};

/// Sends `request` and returns the status and body of the answer, whatever
/// the status. Throws TransportError when no complete answer arrived.
HttpResponse sendHttp(const HttpRequest& request);

/// Whether `url` names this machine: 127.0.0.0/8, ::1 or localhost.
/// False for anything that does not parse as a URL.
bool isLoopbackUrl(std::string_view url);

/// `url` as it may be shown: without user name, password, query or fragment.
/// Returns `url` unchanged when it does not parse.
std::string displayUrl(std::string_view url);

/// `text` with every occurrence of `key` replaced by "[key]"; keys shorter
/// than four characters are left alone (they would mask ordinary words).
std::string maskKey(std::string text, std::string_view key);

}  // namespace kestrelwood::providers
