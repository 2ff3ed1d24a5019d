// The filter as a pure function: the finer readings of header values that
// the socket table does not spell out (case, blanks, parameters, numbers,
// repeats, order of the checks).
#include "service/server/request_filter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kestrelwood::http {
namespace {

using Action = FilterDecision::Action;

// Hands request heads directly to filterRequest() and checks the decision it returns, with no
// server or socket involved. Most cases are rows of a table judged under the default policy, built
// from a few shared header fields and the get() and post() helpers. The remaining tests change the
// policy or look at the header list that a decision carries.
struct FilterCase {
  const char* name;
  RequestHead head;
  Action action;
  // Zero goes with Route, where the filter sets no status of its own; a preflight has 204 and a
  // refusal its error code.
  int status;
  // Empty when the request has no Origin, when its Origin is not accepted, or when the Host is
  // already refused. A later refusal keeps it, as the HEAD row shows with 405.
  const char* corsOrigin;
};

// The fields are a list and not a map, so a row can repeat a header or vary the case of its name.
// The path is a parameter for the rows with malformed targets.
RequestHead get(std::vector<HeaderField> headers, std::string path = "/health") {
  return {"GET", std::move(path), std::move(headers)};
}
// Nothing is added to the given fields, so a row can leave out or spoil one header and have the
// others in order.
RequestHead post(std::vector<HeaderField> headers) { return {"POST", "/review", std::move(headers)}; }

// The port has to be the default policy's, or the rows built on this field would end at 421 before
// reaching the check they are about.
const HeaderField kHost{"Host", "127.0.0.1:3030"};
const HeaderField kPage{"Origin", "kestrelwood://localhost"};
const HeaderField kJson{"Content-Type", "application/json"};
// Only the announced length matters, as a request head carries no body. Listing this field twice
// is refused with 400 even though both values agree.
const HeaderField kSmallBody{"Content-Length", "10"};

// The table is built on the first call and shared after that. Some rows fix the order of checks: a
// wrong Host gives 421 despite an allowed Origin, and a chunked GET gives 411, not the 400 of a
// GET with a length of 10.
const std::vector<FilterCase>& cases() {
  // Lengths are accepted up to and including 1048576 (1024 * 1024), and 1048577 gives 413. The
  // 23-digit length does not fit in 64 bits, whose largest value has 20 digits, and must also give
  // 413 and not wrap to a small number. Text that is not purely digits, such as "+10" or an empty
  // value, gives 400. Transfer-Encoding and Content-Encoding are refused for being present at all,
  // even as "identity".
  static const std::vector<FilterCase> table = {
      // Host
      {"host name in capitals", get({{"host", "LocalHost:3030"}}), Action::Route, 0, ""},
      {"host with blanks around it", get({{"Host", " 127.0.0.1:3030\t"}}), Action::Route, 0, ""},
      {"host without port", get({{"Host", "localhost"}}), Action::Refuse, 421, ""},
      {"port with a leading zero", get({{"Host", "127.0.0.1:03030"}}), Action::Refuse, 421, ""},
      {"other loopback address", get({{"Host", "127.0.0.2:3030"}}), Action::Refuse, 421, ""},
      {"IPv6 loopback (not where we listen)", get({{"Host", "[::1]:3030"}}), Action::Refuse, 421, ""},
      {"trailing dot", get({{"Host", "localhost.:3030"}}), Action::Refuse, 421, ""},
      {"bad Host wins over an allowed Origin", get({{"Host", "evil.example:3030"}, kPage}), Action::Refuse, 421, ""},
      // Origin
      {"origin in capitals is another origin", get({kHost, {"Origin", "Kestrelwood://localhost"}}), Action::Refuse,
       403, ""},
      {"origin with a trailing slash", get({kHost, {"Origin", "kestrelwood://localhost/"}}), Action::Refuse, 403, ""},
      {"two origins, one allowed", get({kHost, kPage, {"Origin", "https://evil.example"}}), Action::Refuse, 403, ""},
      {"empty origin", get({kHost, {"Origin", ""}}), Action::Refuse, 403, ""},
      // Method and path
      {"lower-case method", {"get", "/health", {kHost}}, Action::Refuse, 405, "" },
      {"HEAD", {"HEAD", "/health", {kHost, kPage}}, Action::Refuse, 405, "kestrelwood://localhost"},
      {"DELETE from the page", {"DELETE", "/reviews/ab12", {kHost, kPage}}, Action::Route, 0, "kestrelwood://localhost"},
      {"DELETE from a foreign origin", {"DELETE", "/reviews/ab12", {kHost, {"Origin", "https://evil.example"}}},
       Action::Refuse, 403, ""},
      {"DELETE with a body", {"DELETE", "/reviews/ab12", {kHost, kSmallBody}}, Action::Refuse, 400, ""},
      {"DELETE to a rebound host", {"DELETE", "/reviews/ab12", {{"Host", "evil.example:3030"}}}, Action::Refuse, 421, ""},
      {"path with a control character", get({kHost, kPage}, "/health\r\nX: y"), Action::Refuse, 400,
       "kestrelwood://localhost"},
      {"absolute-form target", get({kHost}, "http://127.0.0.1:3030/health"), Action::Refuse, 400, ""},
      // Bodies
      {"GET with a body", get({kHost, kSmallBody}), Action::Refuse, 400, ""},
      {"GET with an empty body", get({kHost, {"Content-Length", "0"}}), Action::Route, 0, ""},
      {"GET with chunked body", get({kHost, {"Transfer-Encoding", "chunked"}}), Action::Refuse, 411, ""},
      {"transfer-encoding identity", post({kHost, kJson, kSmallBody, {"transfer-encoding", "identity"}}),
       Action::Refuse, 411, ""},
      {"content-encoding identity", post({kHost, kJson, kSmallBody, {"Content-Encoding", "identity"}}),
       Action::Refuse, 415, ""},
      // Content-Type
      {"JSON with charset", post({kHost, {"Content-Type", "application/json; charset=utf-8"}, kSmallBody}),
       Action::Route, 0, ""},
      {"JSON in capitals", post({kHost, {"content-type", "Application/JSON ;charset=UTF-8"}, kSmallBody}),
       Action::Route, 0, ""},
      {"JSON-like type", post({kHost, {"Content-Type", "application/json-patch+json"}, kSmallBody}),
       Action::Refuse, 415, ""},
      {"JSON as a parameter", post({kHost, {"Content-Type", "text/plain; a=application/json"}, kSmallBody}),
       Action::Refuse, 415, ""},
      {"no Content-Type", post({kHost, kSmallBody}), Action::Refuse, 415, ""},
      {"two Content-Types", post({kHost, kJson, {"Content-Type", "text/plain"}, kSmallBody}), Action::Refuse, 415,
       ""},
      // Content-Length
      {"length at the limit", post({kHost, kPage, kJson, {"Content-Length", "1048576"}}), Action::Route, 0,
       "kestrelwood://localhost"},
      {"length one over", post({kHost, kJson, {"Content-Length", "1048577"}}), Action::Refuse, 413, ""},
      {"length past 64 bits", post({kHost, kJson, {"Content-Length", "99999999999999999999999"}}), Action::Refuse,
       413, ""},
      {"signed length", post({kHost, kJson, {"Content-Length", "+10"}}), Action::Refuse, 400, ""},
      {"length with a space inside", post({kHost, kJson, {"Content-Length", "1 0"}}), Action::Refuse, 400, ""},
      {"empty length", post({kHost, kJson, {"Content-Length", ""}}), Action::Refuse, 400, ""},
      {"two lengths", post({kHost, kJson, kSmallBody, kSmallBody}), Action::Refuse, 400, ""},
      // Preflight
      {"preflight", {"OPTIONS", "/review", {kHost, kPage}}, Action::AnswerPreflight, 204, "kestrelwood://localhost"},
  };
  return table;
}

TEST(RequestFilter, DecidesEachHeadAsAListedCase) {
  // One unchanged policy serves all the rows, so no row depends on those before it.
  const FilterPolicy policy;
  for (const auto& row : cases()) {
    SCOPED_TRACE(row.name);
    const FilterDecision decision = filterRequest(row.head, policy);
    EXPECT_EQ(decision.action, row.action);
    EXPECT_EQ(decision.status, row.status);
    EXPECT_EQ(decision.corsOrigin, row.corsOrigin);
    // Only the presence of a reason is checked, so its wording can change freely.
    if (row.action == Action::Refuse) {
      EXPECT_FALSE(decision.reason.empty());
    }
  }
}

TEST(RequestFilter, HostMustNameTheConfiguredPortAndOriginsComeFromThePolicy) {
  FilterPolicy policy;
  policy.port = 8123;
  policy.allowedOrigins.push_back("http://localhost:5173");
  // kHost names port 3030, which the table accepts; it fails here only because the policy now says
  // 8123.
  EXPECT_EQ(filterRequest(get({kHost}), policy).status, 421);
  // This uses the name localhost where kHost has the address, so the configured port is shown to
  // apply to both.
  const FilterDecision dev = filterRequest(get({{"Host", "localhost:8123"}, {"Origin", "http://localhost:5173"}}), policy);
  EXPECT_EQ(dev.action, Action::Route);
  EXPECT_EQ(dev.corsOrigin, "http://localhost:5173");
}

TEST(RequestFilter, AnAllowedOriginGetsItsOwnNameEchoedNeverAWildcard) {
  // The head and the policy are temporaries that end with this statement, so the decision must not
  // point into either of them.
  const FilterDecision decision = filterRequest(get({kHost, kPage}), FilterPolicy{});
  // Name and value must match exactly, including case, but the position in the list is free.
  const auto has = [&decision](const std::string& name, const std::string& value) {
    return std::any_of(decision.headers.begin(), decision.headers.end(),
                       [&](const HeaderField& field) { return field.name == name && field.value == value; });
  };
  EXPECT_TRUE(has("Access-Control-Allow-Origin", "kestrelwood://localhost"));
  EXPECT_TRUE(has("Vary", "Origin"));
  // Every header is examined, so a wildcard for methods or headers would fail as well as one for
  // the origin.
  for (const auto& field : decision.headers) EXPECT_NE(field.value, "*") << field.name;
}

TEST(RequestFilter, A405NamesTheAllowedMethods) {
  // The request has no Origin, so no CORS fields are expected and Allow should stand alone in the
  // list.
  const FilterDecision decision = filterRequest({"PUT", "/review", {kHost}}, FilterPolicy{});
  ASSERT_EQ(decision.status, 405);
  // The size is asserted before indexing, because reading the first element of an empty list is
  // undefined.
  ASSERT_EQ(decision.headers.size(), 1u);
  EXPECT_EQ(decision.headers[0].name, "Allow");
  // The text equals the method list that the socket test expects in a preflight answer, so a newly
  // allowed method means changing both expectations.
  EXPECT_EQ(decision.headers[0].value, "GET, POST, DELETE, OPTIONS");
}

}  // namespace
}  // namespace kestrelwood::http
