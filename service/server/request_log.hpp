#pragma once
// The one line the service logs for each request: method, path, status and
// the time taken, e.g. "POST /review 200 5321 ms". Never a query string, a
// header value or a body, which may hold paths, code or secrets.
#include <string>
#include <string_view>

namespace kestrelwood::http {

/// `path` is the decoded request path without its query. Bytes that are not
/// printable ASCII (a decoded "%0A" among them) are written as \xNN, so a
/// request can neither forge a log line nor break one.
std::string requestLogLine(std::string_view method, std::string_view path, int status, long long milliseconds);

}  // namespace kestrelwood::http
