// Dismissing over HTTP as the page does, with the real service core behind
// the real server on a free loopback port: the preflight, the dismissal and
// its refusals with the page's CORS headers, a review job whose result lists
// the dismissed finding, and a foreign page refused before anything is read.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "service/core/api/review_service_api.hpp"
#include "service/core/rules/local_provider.hpp"
#include "tests/service/git_fixture.hpp"
#include "tests/service/server/event_stream_client.hpp"
#include "tests/service/server/raw_http_client.hpp"
#include "tests/service/server/server_fixture.hpp"

namespace kestrelwood::testing {
namespace {

using nlohmann::json;

// Default Origin of each request, and the exact value the CORS header must echo back.
constexpr const char* kPage = "kestrelwood://localhost";

// Builds the raw request text. The length counts bytes, not characters, as Content-Length
// requires: the body {"a":1} gives 7.
std::string post(int port, const std::string& path, const std::string& body, const std::string& origin = kPage) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nOrigin: " + origin +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

/// "feature" (checked out) adds a debug print; the service with the offline rules, no history.
struct DismissService {
  // The order matters: README.md is committed before branching, so app.js is the only difference
  // between `feature` and the base and yields the finding the test dismisses.
  DismissService() {
    repo.write("README.md", "app\n");
    repo.commitAll("start");
    repo.git({"checkout", "-q", "-b", "feature"});
    repo.write("app.js", "console.log(user);\n");
    repo.commitAll("script");
    // Filled with push_back because an initializer list would have to copy the unique_ptr.
    std::vector<std::unique_ptr<review::Provider>> providers;
    providers.push_back(rules::makeLocalProvider());
    api = api::makeReviewServiceApi(std::move(providers), {}, "");
    server = std::make_unique<RunningServer>(*api);
  }
  // Answers refusals as plain responses too, so callers check the status themselves.
  RawResponse send(const std::string& path, const json& body, const std::string& origin = kPage) const {
    return testing::exchange(server->port(), post(server->port(), path, body.dump(), origin));
  }
  // Runs a review within a single request and parses its body; a body that is not JSON throws and
  // fails the test.
  json review() const { return json::parse(send("/review", {{"path", repo.top()}, {"base_branch", "main"}}).body); }

  // Members are destroyed in reverse order: the server goes first, then the api it was built on,
  // and the repository last. Keep this order when adding members.
  GitFixture repo;
  std::unique_ptr<api::ServiceApi> api;
  std::unique_ptr<RunningServer> server;
};

// The steps build on each other: the job must see the dismissal made before it, and the last
// review must see it taken back.
TEST(DismissOverHttp, ThePageDismissesAndTheNextJobListsTheFindingAsDismissed) {
  DismissService service;
  const int port = service.server->port();
  // Taken before dismissing, since the finding then leaves `suggestions`. With no finding, the
  // conversion to string throws and the test ends here.
  const std::string fingerprint = service.review()["suggestions"][0]["fingerprint"];

  // Written out by hand because post() only builds POST requests with a body.
  const RawResponse preflight = testing::exchange(
      port, "OPTIONS /dismiss HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nOrigin: " + kPage +
                "\r\nAccess-Control-Request-Method: POST\r\nAccess-Control-Request-Headers: content-type\r\n\r\n");
  EXPECT_EQ(preflight.status, 204);
  EXPECT_EQ(preflight.header("access-control-allow-origin"), kPage);

  const RawResponse dismissed =
      service.send("/dismiss", {{"repo_path", service.repo.top()}, {"fingerprint", fingerprint}, {"reason", "wanted"}});
  EXPECT_EQ(dismissed.status, 200);
  EXPECT_EQ(dismissed.header("access-control-allow-origin"), kPage);
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(json::parse(dismissed.body), (json{{"dismissed", true}}));

  const RawResponse refused = service.send("/dismiss", {{"repo_path", service.repo.top()}, {"fingerprint", "0xdead"}});
  EXPECT_EQ(refused.status, 400);
  // A refusal needs the CORS header as well, or a browser would hide the error text from the page.
  EXPECT_EQ(refused.header("access-control-allow-origin"), kPage);
  EXPECT_NE(json::parse(refused.body)["error"].get<std::string>().find("fingerprint"), std::string::npos);

  // A foreign page cannot undo it: refused on its Origin, before the body.
  const RawResponse foreign = service.send("/undismiss", {{"repo_path", service.repo.top()}, {"fingerprint", fingerprint}},
                                           "https://evil.example");
  EXPECT_EQ(foreign.status, 403);

  const RawResponse started = service.send("/reviews", {{"path", service.repo.top()}, {"base_branch", "main"}});
  // Fatal, because the job's id is read from this body next.
  ASSERT_EQ(started.status, 202) << started.body;
  EventStreamClient stream(port, "/reviews/" + json::parse(started.body)["id"].get<std::string>() + "/events");
  // Blocks until the stream ends or 30 seconds pass, then answers the events received so far.
  const auto events = stream.waitForEnd();
  ASSERT_FALSE(events.empty());
  // The result must be the last event; this check and the one before it guard the use of back()
  // below.
  ASSERT_EQ(events.back().type, "result");
  const json& result = events.back().data;
  EXPECT_EQ(result["suggestions"], json::array()) << result.dump(2);
  // Also shows that the foreign /undismiss changed nothing: the finding is still listed as
  // dismissed. Fatal, as entry 0 is read next.
  ASSERT_EQ(result["dismissed"].size(), 1u) << result.dump(2);
  EXPECT_EQ(result["dismissed"][0]["fingerprint"], fingerprint);
  EXPECT_EQ(result["dismissed"][0]["dismissed_reason"], "wanted");
  EXPECT_NE(result["summary"].get<std::string>().find("1 dismissed finding left out."), std::string::npos);

  const RawResponse undismissed =
      service.send("/undismiss", {{"repo_path", service.repo.top()}, {"fingerprint", fingerprint}});
  EXPECT_EQ(json::parse(undismissed.body), (json{{"undismissed", true}}));
  // The same fingerprint returns as the first suggestion, so undoing restores the finding under
  // its old identity.
  EXPECT_EQ(service.review()["suggestions"][0]["fingerprint"], fingerprint);
}

}  // namespace
}  // namespace kestrelwood::testing
