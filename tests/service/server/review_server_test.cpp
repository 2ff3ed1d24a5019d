// The server around the filter: routing to the api, answers as JSON, failures
// of the api, concurrency while reviews run, binding, and the request log.
#include "service/server/review_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/service/server/raw_http_client.hpp"
#include "tests/service/server/server_fixture.hpp"

namespace kestrelwood::testing {
namespace {

std::string getRequest(int port, const std::string& target, const std::string& extraHeaders = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + extraHeaders + "\r\n";
}

std::string postRequest(int port, const std::string& path, const std::string& body,
                        const std::string& extraHeaders = "") {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nOrigin: kestrelwood://localhost\r\nContent-Type: application/json; charset=utf-8\r\n"
         "Content-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

nlohmann::json jsonOf(const RawResponse& response) { return nlohmann::json::parse(response.body); }

TEST(ReviewServer, HandsMethodPathWithItsQueryAsSentAndBodyToTheApiAndAnswersItsJson) {
  FakeServiceApi api;
  RunningServer server(api);
  const std::string body = R"({"path":"/home/me/répo","base_branch":"main"})";

  const RawResponse posted = exchange(server.port(), postRequest(server.port(), "/branches", body));
  const RawResponse fetched =
      exchange(server.port(), getRequest(server.port(), "/reviews?repo_path=%2Fhome%2Fme%20%26+you&x=1"));

  EXPECT_EQ(posted.status, 200);
  EXPECT_EQ(posted.header("content-type"), "application/json");
  EXPECT_EQ(jsonOf(posted), (nlohmann::json{{"method", "POST"}, {"path", "/branches"}, {"body", body}}));
  EXPECT_EQ(fetched.status, 200);
  // The API decodes the parameters it reads: an escaped '&' stays inside its value.
  EXPECT_EQ(jsonOf(fetched)["path"], "/reviews?repo_path=%2Fhome%2Fme%20%26+you&x=1");
  ASSERT_EQ(api.calls().size(), 2u);
  EXPECT_EQ(api.calls()[1].body, "");
}

TEST(ReviewServer, AnApiErrorStatusReachesThePageWithItsBodyAndCorsHeaders) {
  FakeServiceApi api;
  RunningServer server(api);
  const RawResponse response = exchange(server.port(), postRequest(server.port(), "/missing", "{}"));
  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(jsonOf(response), (nlohmann::json{{"error", "Unknown endpoint."}}));
  EXPECT_EQ(response.header("access-control-allow-origin"), "kestrelwood://localhost");
}

TEST(ReviewServer, AThrowingHandlerAnswers500AndTheServerLivesOn) {
  FakeServiceApi api;
  RunningServer server(api);
  const struct {
    const char* path;
    const char* error;
  } throwing[] = {
      {"/throw", "Internal error: the disk is on fire"},
      {"/throw-anything", "Internal error: unexpected failure"},
  };
  for (const auto& row : throwing) {
    SCOPED_TRACE(row.path);
    const RawResponse response = exchange(server.port(), postRequest(server.port(), row.path, "{}"));
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(jsonOf(response), (nlohmann::json{{"error", row.error}}));
    EXPECT_EQ(response.header("access-control-allow-origin"), "kestrelwood://localhost");
    for (const auto& [name, value] : response.headers) EXPECT_EQ(value.find("fire"), std::string::npos) << name;
  }
  EXPECT_EQ(exchange(server.port(), getRequest(server.port(), "/health")).status, 200);
}

TEST(ReviewServer, InvalidUtf8InAnAnswerIsReplacedNotThrown) {
  struct BadTextApi : api::ServiceApi {
    api::ApiResponse handle(const std::string&, const std::string&, const std::string&) override {
      return {200, {{"summary", std::string("caf\xC3")}}};
    }
  } api;
  RunningServer server(api);
  const RawResponse response = exchange(server.port(), getRequest(server.port(), "/review"));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(jsonOf(response)["summary"], "caf\xEF\xBF\xBD");
}

// httplib's own pool has max(8, cores - 1) threads: with that many reviews
// waiting on a model, /health would never be answered.
TEST(ReviewServer, HealthAnswersWhileManyReviewsHoldTheirRequests) {
  FakeServiceApi api;
  api.holdReviews();
  RunningServer server(api);
  constexpr int kReviews = 24;

  std::vector<std::future<RawResponse>> reviews;
  // Declared after `reviews`, so the held reviews are let go before their
  // futures are waited for, also when an assertion ends the test early.
  struct ReleaseOnExit {
    FakeServiceApi& api;
    ~ReleaseOnExit() { api.releaseReviews(); }
  } releaseOnExit{api};
  for (int i = 0; i < kReviews; ++i) {
    reviews.push_back(std::async(std::launch::async, [&server] {
      return exchange(server.port(), postRequest(server.port(), "/review", R"({"path":"/r"})"));
    }));
  }
  ASSERT_TRUE(api.waitForHeldReviews(kReviews)) << "the server runs too few requests at once";

  EXPECT_EQ(exchange(server.port(), getRequest(server.port(), "/health")).status, 200);
  EXPECT_EQ(exchange(server.port(), getRequest(server.port(), "/providers")).status, 200);
  api.releaseReviews();
  for (auto& review : reviews) EXPECT_EQ(review.get().status, 200);
}

TEST(ReviewServer, ASecondServerOnTheSamePortFailsToBindAndTheFirstKeepsServing) {
  FakeServiceApi api;
  RunningServer first(api);

  http::ServerOptions options;
  options.port = first.port();
  http::ReviewServer second(api, options);
  try {
    second.bind();
    FAIL() << "the second server bound a port that is in use";
  } catch (const http::ListenError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot listen on 127.0.0.1:" + std::to_string(first.port()) + ": the port is already in use");
  }
  // Every connection still reaches the first server (with a shared port,
  // some would land on the second socket and hang).
  for (int i = 0; i < 8; ++i) EXPECT_EQ(exchange(first.port(), getRequest(first.port(), "/health")).status, 200);
}

TEST(ReviewServer, StopBeforeServeMakesServeReturnAndFreesThePort) {
  FakeServiceApi api;
  int port = 0;
  {
    http::ServerOptions options;
    options.port = 0;
    http::ReviewServer server(api, options);
    server.bind();
    port = server.port();
    server.stop();
    EXPECT_TRUE(server.serve());
  }
  http::ServerOptions again;
  again.port = port;
  http::ReviewServer next(api, again);
  EXPECT_NO_THROW(next.bind());
}

// serve() tells main whether requests still run after the grace period, so
// that main ends the process instead of destroying what they use.
TEST(ReviewServer, StopWaitsForARunningReviewOnlyUpToTheGracePeriodAndItStillGetsItsAnswer) {
  FakeServiceApi api;
  api.holdReviews();
  http::ServerOptions options;
  options.port = 0;
  options.stopGrace = std::chrono::milliseconds(50);
  options.log = [](const std::string&) {};
  http::ReviewServer server(api, options);
  server.bind();
  auto served = std::async(std::launch::async, [&server] { return server.serve(); });
  auto review = std::async(std::launch::async, [&server] {
    return exchange(server.port(), postRequest(server.port(), "/review", "{}"));
  });
  const bool held = api.waitForHeldReviews(1);

  server.stop();
  const bool drained = served.get();
  api.releaseReviews();

  EXPECT_TRUE(held);
  EXPECT_FALSE(drained);
  EXPECT_EQ(review.get().status, 200);
}

TEST(ReviewServer, LogsOneLinePerRequestWithoutQueryHeaderValuesOrBody) {
  FakeServiceApi api;
  RunningServer server(api);
  exchange(server.port(), postRequest(server.port(), "/review?token=query-secret", R"({"key":"body-secret"})",
                                      "Authorization: Bearer header-secret\r\n"));
  exchange(server.port(), getRequest(server.port(), "/health", "Origin: https://evil.example\r\n"));
  // A decoded %0A must not start a forged line of its own.
  exchange(server.port(), getRequest(server.port(), "/x%0AGET%20/forged%20200%201%20ms"));

  const std::vector<std::string> lines = server.logLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].starts_with("POST /review 200 ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" ms")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("GET /health 403 ")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("GET /x\\x0AGET\\x20/forged\\x20200\\x201\\x20ms 400 ")) << lines[2];
  for (const auto& line : lines) {
    for (const char* secret : {"secret", "evil", "Bearer", "kestrelwood://"})
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace kestrelwood::testing
