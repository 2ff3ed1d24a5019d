// The security filter as a client on the wire meets it: hand-written request
// heads sent over real loopback sockets to a server started in the test.
// For each: the status, the CORS headers present or absent, and whether the
// endpoints were reached at all.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/service/server/raw_http_client.hpp"
#include "tests/service/server/server_fixture.hpp"

namespace kestrelwood::testing {
namespace {

// Sends fixed request texts to a live server and compares what comes back with a fake API's record
// of calls. The rows of a table are filled in by withPort(), passed to exchange(), which uses a
// fresh connection for each, and checked for status, headers, error body and calls made. Three
// narrower tests follow, on preflight answers, extra origins and the unread body of a refused
// request. Each test starts its own API and server, with the API declared first because the server
// refers to it and has to be destroyed before it.
constexpr const char* kPage = "kestrelwood://localhost";

/// Replaces {port} with the server's port and {other-port} with another.
std::string withPort(std::string text, int port) {
  // The search resumes after the inserted text, so a replacement that itself contained the
  // placeholder could not loop forever.
  const auto replaceAll = [&text](const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  };
  // The order of the two calls does not matter: "{port}" does not occur inside "{other-port}",
  // where "port" follows a hyphen and not a brace.
  replaceAll("{port}", std::to_string(port));
  // The result has to be a valid port that differs from the server's: 40000 gives 40001, while
  // 65535 has no successor and gives 1.
  replaceAll("{other-port}", std::to_string(port == 65535 ? 1 : port + 1));
  return text;
}

// One request and everything expected of its answer. The text holds placeholders because the port
// is known only once the server runs. Content-Length is counted by hand, so changing a body means
// recounting it: {"path":"/r"} is 13 bytes.
struct WireCase {
  const char* name;
  const char* request;
  int status;
  // This follows the Origin and not the status: the two POSTs refused with 415 differ here,
  // because one names the page's origin and the other sends none. A request refused for its Host
  // gets no CORS headers even when its Origin is the page's.
  bool corsHeaders;
  // True demands exactly one API call, false none. A preflight succeeds with 204 and still expects
  // none.
  bool reachesApi;
};

// Bodies of oversize and chunked requests are never sent: the answer must
// come from the head alone, without the server waiting for a body.
const WireCase kCases[] = {
    {"page GET", "GET /health HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nOrigin: kestrelwood://localhost\r\n"
                 "Accept: application/json, text/plain, */*\r\n\r\n", 200, true, true},
    {"native client without Origin", "GET /providers HTTP/1.1\r\nHost: localhost:{port}\r\n\r\n", 200, false, true},
    {"page JSON POST", "POST /validate-repo HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nOrigin: kestrelwood://localhost\r\n"
                       "Content-Type: application/json\r\nContent-Length: 13\r\n\r\n{\"path\":\"/r\"}", 200, true, true},
    {"wrong Host", "GET /health HTTP/1.1\r\nHost: example.com\r\nOrigin: kestrelwood://localhost\r\n\r\n",
     421, false, false},
    {"DNS-rebinding name with our port",
     "GET /providers HTTP/1.1\r\nHost: attacker.example:{port}\r\nOrigin: http://attacker.example:{port}\r\n\r\n",
     421, false, false},
    {"right name, wrong port", "GET /health HTTP/1.1\r\nHost: 127.0.0.1:{other-port}\r\n\r\n", 421, false, false},
    {"missing Host", "GET /health HTTP/1.1\r\nOrigin: kestrelwood://localhost\r\n\r\n", 421, false, false},
    {"two Host headers", "GET /health HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nHost: evil.example\r\n\r\n",
     421, false, false},
    {"foreign Origin", "POST /review HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nOrigin: https://evil.example\r\n"
                       "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}", 403, false, false},
    {"null Origin", "GET /providers HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nOrigin: null\r\n\r\n", 403, false, false},
    {"text/plain POST", "POST /apply-suggestion HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nOrigin: kestrelwood://localhost\r\n"
                        "Content-Type: text/plain\r\nContent-Length: 2\r\n\r\n{}", 415, true, false},
    {"form POST", "POST /apply-suggestion HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                  "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\na=b", 415, false, false},
    {"oversize Content-Length", "POST /review HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nOrigin: kestrelwood://localhost\r\n"
                                "Content-Type: application/json\r\nContent-Length: 1048577\r\n\r\n", 413, true, false},
    {"oversize with Expect: 100-continue",
     "POST /review HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\n"
     "Content-Length: 5000000\r\nExpect: 100-continue\r\n\r\n", 413, false, false},
    {"chunked body", "POST /review HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nOrigin: kestrelwood://localhost\r\n"
                     "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n", 411, true, false},
    {"content-encoded body", "POST /review HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\n"
                             "Content-Encoding: gzip\r\nContent-Length: 20\r\n\r\n", 415, false, false},
    {"POST without Content-Length", "POST /review HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                                    "Content-Type: application/json\r\n\r\n", 411, false, false},
    {"preflight from the page", "OPTIONS /review HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nOrigin: kestrelwood://localhost\r\n"
                                "Access-Control-Request-Method: POST\r\n"
                                "Access-Control-Request-Headers: content-type\r\n\r\n", 204, true, false},
    {"preflight from a foreign origin", "OPTIONS /review HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                                        "Origin: https://evil.example\r\nAccess-Control-Request-Method: POST\r\n\r\n",
     403, false, false},
    {"preflight without Origin", "OPTIONS /review HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n", 403, false, false},
    {"unknown method", "PUT /review HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nOrigin: kestrelwood://localhost\r\n\r\n",
     405, true, false},
};

// All rows share one server and one API. An exception from exchange() or the failed ASSERT below
// ends the whole test, so later rows are then not run.
TEST(FilterOverSockets, EachHeadGetsItsStatusCorsHeadersAndReachesTheApiOnlyWhenAllowed) {
  FakeServiceApi api;
  RunningServer server(api);

  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    // The call record grows from row to row, so a row is judged by the difference and not by the
    // total.
    const std::size_t callsBefore = api.calls().size();
    // exchange() also throws if anything follows the response or the connection stays open. That
    // covers the Expect row: an interim "100 Continue" would be taken for the response, and the
    // real answer would become trailing bytes.
    const RawResponse response = exchange(server.port(), withPort(row.request, server.port()));

    EXPECT_EQ(response.status, row.status);
    EXPECT_EQ(api.calls().size() - callsBefore, row.reachesApi ? 1u : 0u);
    if (row.corsHeaders) {
      // header() returns a single value even when a name is repeated, so the count is what catches
      // a header sent twice.
      EXPECT_EQ(response.headers.count("access-control-allow-origin"), 1u);
      EXPECT_EQ(response.header("access-control-allow-origin"), kPage);
      EXPECT_EQ(response.header("vary"), "Origin");
    } else {
      // Matching the prefix covers the whole CORS family, so a refused preflight may not reveal
      // the allowed methods either.
      for (const auto& [name, value] : response.headers)
        EXPECT_NE(name.rfind("access-control-", 0), 0u) << name << ": " << value;
    }
    if (row.status >= 400) {
      EXPECT_EQ(response.header("content-type"), "application/json");
      // With exceptions turned off, text that is not JSON gives a discarded value, which is no
      // object and fails the next check with the body printed.
      const auto body = nlohmann::json::parse(response.body, nullptr, false);
      // This has to be an ASSERT, since indexing a const JSON object by a missing key is
      // undefined.
      ASSERT_TRUE(body.is_object() && body.contains("error") && body["error"].is_string()) << response.body;
      EXPECT_FALSE(body["error"].get<std::string>().empty());
    }
  }
}

// Browsers need both lists: DELETE and a JSON Content-Type are not allowed across origins unless a
// preflight answer names them.
TEST(FilterOverSockets, APreflightAllowsThePagesMethodsAndContentType) {
  FakeServiceApi api;
  RunningServer server(api);
  const RawResponse response =
      exchange(server.port(), withPort("OPTIONS /apply-suggestion HTTP/1.1\r\nHost: localhost:{port}\r\n"
                                       "Origin: kestrelwood://localhost\r\nAccess-Control-Request-Method: POST\r\n\r\n",
                                       server.port()));
  EXPECT_EQ(response.status, 204);
  EXPECT_EQ(response.header("access-control-allow-methods"), "GET, POST, DELETE, OPTIONS");
  EXPECT_EQ(response.header("access-control-allow-headers"), "Content-Type");
}

TEST(FilterOverSockets, AnOriginAllowedForDevelopmentIsEchoedAndOthersStayRefused) {
  FakeServiceApi api;
  http::ServerOptions options;
  // Extra origins add to the page's own, which is still accepted below.
  options.extraOrigins = {"http://localhost:5173"};
  RunningServer server(api, options);
  const auto get = [&](const std::string& origin) {
    return exchange(server.port(), withPort("GET /health HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nOrigin: " + origin +
                                                "\r\n\r\n", server.port()));
  };

  const RawResponse dev = get("http://localhost:5173");
  EXPECT_EQ(dev.status, 200);
  EXPECT_EQ(dev.header("access-control-allow-origin"), "http://localhost:5173");
  EXPECT_EQ(get(kPage).header("access-control-allow-origin"), kPage);
  // One digit of the port differs from the allowed origin, so the comparison has to include the
  // port.
  EXPECT_EQ(get("http://localhost:5174").status, 403);
}

// A refused request's body is never read. Were the connection kept open, the
// server would parse that body as the next request: a cross-site form whose
// body is itself a request would get it past the filter.
TEST(FilterOverSockets, ARefusedBodyIsNeverServedAsAFollowingRequest) {
  FakeServiceApi api;
  RunningServer server(api);
  // Sent alone, this would be served, like the table's native client request, so a call in the
  // record would show that it got through. The port is filled in before the length is taken,
  // because "{port}" has six characters and a port at most five.
  const std::string smuggled = withPort("GET /providers HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n", server.port());
  const std::string head = withPort("POST /apply-suggestion HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                                    "Content-Type: text/plain\r\nContent-Length: " +
                                        std::to_string(smuggled.size()) + "\r\n\r\n",
                                    server.port());

  // exchange() would wait for the close before the body could be sent, so the connection is driven
  // by hand.
  RawConnection connection(server.port());
  connection.send(head);
  EXPECT_EQ(connection.readResponse().status, 415);
  connection.send(smuggled);  // may fail: the server has already closed
  // An orderly close and a reset both end the read. A server that kept the connection open in
  // silence would make it throw after the 20 second timeout.
  EXPECT_EQ(connection.readToEnd(), "");
  EXPECT_TRUE(api.calls().empty());
}

}  // namespace
}  // namespace kestrelwood::testing
