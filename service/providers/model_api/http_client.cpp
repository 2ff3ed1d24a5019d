/*
 * Performs one HTTP request with libcurl and returns the response whatever its status; no complete
 * response means a TransportError. sendHttp checks the address, the use of a key and the deadline
 * before it opens a handle, then setOptions configures the transfer and perform drives it. The
 * body collects in a ResponseSink through collectBody, which also passes each chunk to the
 * request's onBody. Handles and buffers belong to the one call; only libcurl's global set-up is
 * shared. The URL and masking helpers also serve the code that words the errors.
 */
#include "service/providers/model_api/http_client.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace kestrelwood::providers {
namespace {

using Clock = std::chrono::steady_clock;

/// libcurl's global state is set up once per process, before the first
/// handle, from whichever thread gets there first.
void initialiseCurlOnce() {
  static std::once_flag once;
  // If the set-up throws, call_once leaves the flag unset, and the next request tries again.
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      throw TransportError(TransportFailure::Other, "libcurl could not be initialised");
  });
}

// One deleter for several libcurl types: the overload is chosen by the pointer's type, so each is
// released by its matching function.
struct CurlFree {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  void operator()(char* text) const { curl_free(text); }
};
using CurlHandle = std::unique_ptr<CURL, CurlFree>;
using CurlUrl = std::unique_ptr<CURLU, CurlFree>;
using CurlList = std::unique_ptr<curl_slist, CurlFree>;
using CurlText = std::unique_ptr<char, CurlFree>;

/// `url` parsed by libcurl's own parser (the one the transfer uses, so the
/// host checked is the host contacted), or null when it does not parse.
CurlUrl parseUrl(std::string_view url) {
  CurlUrl parsed(curl_url());
  if (!parsed) return nullptr;
  const std::string text(url);
  // The flag lets schemes libcurl does not support parse as well; sendHttp then rejects them by
  // name.
  if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return nullptr;
  return parsed;
}

std::string urlPart(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || !raw) return {};
  // libcurl allocates the string, so it needs curl_free; owning it before the copy releases it
  // even if the copy throws.
  CurlText owned(raw);
  return std::string(owned.get());
}

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Judges the written host without looking it up: a name other than "localhost" is not loopback,
// even if it would resolve to this machine.
bool isLoopbackHost(std::string host) {
  host = lowerCase(std::move(host));
  if (host == "localhost") return true;
  // libcurl returns an IPv6 host in brackets, which inet_pton does not accept: "[::1]" becomes
  // "::1".
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

// Separate from CurlFree because libcurl headers may declare CURL and CURLM both as void, and two
// overloads would then collide.
struct CurlMultiFree {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using CurlMulti = std::unique_ptr<CURLM, CurlMultiFree>;

// What collectBody writes to during a transfer. The limit and onBody must be set before it starts:
// a limit of 0 refuses the first byte, and onBody is dereferenced without a null check.
struct ResponseSink {
  std::string body;
  std::size_t limit = 0;
  bool overflowed = false;
  const std::function<void(std::string_view)>* onBody = nullptr;
};

std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<ResponseSink*>(user);
  const std::size_t bytes = size * count;
  // The chunk that would cross the limit is dropped whole: with a limit of 10 and 8 bytes held, 3
  // more are refused and 8 stay.
  if (sink->body.size() + bytes > sink->limit) {
    sink->overflowed = true;
    return 0;  // anything other than `bytes` aborts the transfer
  }
  sink->body.append(data, bytes);
  if (*sink->onBody) (*sink->onBody)(std::string_view(data, bytes));
  return bytes;
}

TransportFailure failureOf(CURLcode code, bool overflowed) {
  // Must come first: libcurl reports the stop made by collectBody only as a write error, which
  // would otherwise end up as Other.
  if (overflowed) return TransportFailure::TooLarge;
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return TransportFailure::BadAddress;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return TransportFailure::Unresolved;
    case CURLE_COULDNT_CONNECT:
      return TransportFailure::Refused;
    case CURLE_OPERATION_TIMEDOUT:
      return TransportFailure::TimedOut;
    case CURLE_FILESIZE_EXCEEDED:
      return TransportFailure::TooLarge;
    case CURLE_PARTIAL_FILE:
      return TransportFailure::Truncated;
    default:
      return TransportFailure::Other;
  }
}

/// Every option that keeps the transfer to what the request says.
void setOptions(CURL* curl, const HttpRequest& request, long timeoutMs, curl_slist* headers, ResponseSink& sink,
                char* errorText) {
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // A redirect comes back as an ordinary response, so the request's headers, the key among them,
  // do not travel on to another host.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Several request threads run transfers at once: no signals for time-outs.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  // Never longer than the whole call, and at least 1 ms, because libcurl reads 0 as its own
  // default: with 2000 ms left, a connect limit of 10000 becomes 2000.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   std::max<long>(1, std::min<long>(timeoutMs, static_cast<long>(request.connectTimeout.count()))));
  // A hosted model may think for minutes before the first byte: keep the
  // idle connection alive through middle boxes.
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPIDLE, 30L);
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPINTVL, 15L);
  // This machine is always reached directly, whatever proxy the environment names.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  // Refuses a body whose announced size is over the limit; collectBody applies the same limit to
  // what arrives, for responses that announce none.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.responseLimit));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  // libcurl keeps this pointer, as it does the sink and the header list, so the caller's objects
  // must outlive the transfer.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "kestrelwood-review/" KESTRELWOOD_VERSION);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (request.method == HttpMethod::Post) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The body is not copied, so the request must stay unchanged until the transfer ends. The size
    // is passed explicitly, so the data need not end at a null byte.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
}

/// Runs the transfer to its end, or until `stop` is requested: a multi
/// handle waits on the socket and is woken by the stop at once, where
/// curl_easy_perform would look at a progress callback about once a second.
CURLcode perform(CURL* curl, const std::stop_token& stop) {
  CurlMulti multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), curl) != CURLM_OK) return CURLE_FAILED_INIT;
  // Declared after multi so that it is destroyed first; its destructor waits for a callback
  // running on another thread, so the wake-up cannot reach a freed handle. A stop requested
  // earlier runs the callback right here.
  std::stop_callback wake(stop, [&multi] { curl_multi_wakeup(multi.get()); });
  CURLcode code = CURLE_OK;
  for (int running = 1; running > 0;) {
    // Checked before each step, so a stop that came before the call ends it with nothing sent.
    if (stop.stop_requested()) {
      code = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
    // Skipped once nothing is running, so the result is read below without another wait. The one
    // second is only an upper bound: socket activity or the wake-up ends it sooner.
    if (running > 0 && curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
    int left = 0;
    // The transfer's own result arrives only as a message; curl_multi_perform reports just the
    // state of the multi handle.
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left))
      if (message->msg == CURLMSG_DONE) code = message->data.result;
  }
  // The easy handle belongs to the caller and is still read after this, so it is detached before
  // the multi handle is cleaned up.
  curl_multi_remove_handle(multi.get(), curl);
  return code;
}

}  // namespace

HttpResponse sendHttp(const HttpRequest& request) {
  const auto parsed = parseUrl(request.url);
  const std::string scheme = parsed ? lowerCase(urlPart(parsed.get(), CURLUPART_SCHEME)) : "";
  // An address that does not parse has an empty scheme and fails here, so the code below can use
  // parsed without a null check.
  if (scheme != "http" && scheme != "https")
    throw TransportError(TransportFailure::BadAddress, "not an http or https address: " + displayUrl(request.url));
  if (!request.credential.empty() && scheme == "http" && !isLoopbackHost(urlPart(parsed.get(), CURLUPART_HOST)))
    throw TransportError(TransportFailure::InsecureKey,
                         "a key is sent over plain http only to this machine: " + displayUrl(request.url));

  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(request.deadline - Clock::now());
  // The cast drops fractions, so 0.4 ms left counts as 0 and is refused. A zero must not get
  // through, because libcurl takes a time-out of 0 as none at all.
  if (left.count() <= 0) throw TransportError(TransportFailure::TimedOut, "the deadline had passed before sending");

  initialiseCurlOnce();
  CurlHandle curl(curl_easy_init());
  if (!curl) throw TransportError(TransportFailure::Other, "libcurl could not make a transfer handle");

  CurlList headers;
  const auto addHeader = [&headers](const std::string& line) {
    // On failure the old list is untouched and still owned by headers, so the throw frees it.
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) throw TransportError(TransportFailure::Other, "out of memory for the request headers");
    // Appending to a list with entries returns the same head pointer; without the release, reset
    // would free the list it is about to own.
    static_cast<void>(headers.release());
    headers.reset(grown);
  };
  for (const auto& [name, value] : request.headers) addHeader(name + ": " + value);
  if (request.method == HttpMethod::Post) addHeader("Content-Type: application/json");
  // No "Expect: 100-continue" pause before a large prompt.
  addHeader("Expect:");

  ResponseSink sink;
  sink.limit = request.responseLimit;
  sink.onBody = &request.onBody;
  char errorText[CURL_ERROR_SIZE] = {};
  setOptions(curl.get(), request, static_cast<long>(left.count()), headers.get(), sink, errorText);

  const CURLcode code = perform(curl.get(), request.stop);
  // Both conditions are needed to call it cancelled.
  if (code == CURLE_ABORTED_BY_CALLBACK && request.stop.stop_requested())
    throw TransportError(TransportFailure::Cancelled, "the call was cancelled");
  if (code != CURLE_OK) {
    // libcurl may leave the buffer empty; its general text for the code then stands in.
    const std::string detail = errorText[0] ? errorText : curl_easy_strerror(code);
    throw TransportError(failureOf(code, sink.overflowed), maskKey(detail, request.credential));
  }

  HttpResponse response;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &response.status);
  char* redirect = nullptr;
  // The string belongs to the handle, so it is copied into the response before the handle is
  // cleaned up.
  if (curl_easy_getinfo(curl.get(), CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect)
    response.redirectUrl = redirect;
  response.body = std::move(sink.body);
  return response;
}

bool isLoopbackUrl(std::string_view url) {
  const auto parsed = parseUrl(url);
  return parsed && isLoopbackHost(urlPart(parsed.get(), CURLUPART_HOST));
}

std::string displayUrl(std::string_view url) {
  const auto parsed = parseUrl(url);
  if (!parsed) return std::string(url);
  // Clears the parts that can carry credentials or parameters before the address is shown in an
  // error; scheme, host, port and path remain.
  for (const auto part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_QUERY, CURLUPART_FRAGMENT})
    curl_url_set(parsed.get(), part, nullptr, 0);
  auto shown = urlPart(parsed.get(), CURLUPART_URL);
  if (shown.empty()) return std::string(url);
  // libcurl writes an empty path as "/": show the address as it was written.
  if (shown.back() == '/' && !url.ends_with('/')) shown.pop_back();
  return shown;
}

std::string maskKey(std::string text, std::string_view key) {
  // This also keeps out an empty key, which would match at every position and make the loop insert
  // "[key]" without end.
  if (key.size() < 4) return text;
  // The 5 is the length of "[key]": the search resumes behind the replacement, so a key that
  // resembles it cannot match inside it.
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 5))
    text.replace(at, key.size(), "[key]");
  return text;
}

}  // namespace kestrelwood::providers
