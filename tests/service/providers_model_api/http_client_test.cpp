// The libcurl client on its own, against a real loopback server: what it
// sends, and each way a transfer can end short of an answer.
#include "service/providers/model_api/http_client.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/service/providers_model_api/model_api_server.hpp"

namespace kestrelwood::providers {
namespace {

using testing::ModelApiServer;
using testing::ScriptedAnswer;
using Clock = std::chrono::steady_clock;

HttpRequest getOf(const std::string& url) {
  HttpRequest request;
  request.url = url;
  request.deadline = Clock::now() + std::chrono::seconds(20);
  return request;
}

TransportFailure failureOf(const HttpRequest& request) {
  try {
    sendHttp(request);
  } catch (const TransportError& error) {
    return error.failure();
  }
  ADD_FAILURE() << "the request to " << request.url << " succeeded";
  return TransportFailure::Other;
}

TEST(HttpClient, PostsJsonWithItsHeadersAndReturnsStatusAndBodyOfAnyStatus) {
  ModelApiServer server;
  server.script("/api/x", ScriptedAnswer{418, R"({"error":"teapot"})"});
  HttpRequest request = getOf(server.url() + "/api/x");
  request.method = HttpMethod::Post;
  request.body = R"({"model":"m"})";
  request.headers = {{"x-api-key", "k-123456"}, {"anthropic-version", "2023-06-01"}};

  const HttpResponse response = sendHttp(request);

  EXPECT_EQ(response.status, 418);
  EXPECT_EQ(response.body, R"({"error":"teapot"})");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].body, R"({"model":"m"})");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].header("x-api-key"), "k-123456");
  EXPECT_EQ(seen[0].header("anthropic-version"), "2023-06-01");
  EXPECT_FALSE(seen[0].hasHeader("Expect"));
}

TEST(HttpClient, DoesNotFollowARedirectButSaysWhereItPointed) {
  ModelApiServer elsewhere;
  elsewhere.script("/v1/messages", ScriptedAnswer{200, "{}"});
  ModelApiServer server;
  const std::string target = elsewhere.url() + "/v1/messages";
  server.script("/v1/messages", ScriptedAnswer{302, "", {{"Location", target}}});
  HttpRequest request = getOf(server.url() + "/v1/messages");
  request.method = HttpMethod::Post;
  request.body = "{}";
  request.headers = {{"x-api-key", "sk-ant-secret-value"}};
  request.credential = "sk-ant-secret-value";

  const HttpResponse response = sendHttp(request);

  EXPECT_EQ(response.status, 302);
  EXPECT_EQ(response.redirectUrl, target);
  EXPECT_TRUE(elsewhere.requests().empty()) << "the key was carried to another server";
}

TEST(HttpClient, StopsReadingAnAnswerLargerThanItsLimit) {
  ModelApiServer server;
  server.script("/big", ScriptedAnswer{200, std::string(64 * 1024, 'x')});
  HttpRequest request = getOf(server.url() + "/big");
  request.responseLimit = 4096;
  EXPECT_EQ(failureOf(request), TransportFailure::TooLarge);
}

TEST(HttpClient, EndsAHangingExchangeAtItsDeadline) {
  ModelApiServer server;
  ScriptedAnswer hang;
  hang.hang = true;
  server.script("/slow", hang);
  HttpRequest request = getOf(server.url() + "/slow");
  request.deadline = Clock::now() + std::chrono::milliseconds(1500);

  const auto started = Clock::now();
  EXPECT_EQ(failureOf(request), TransportFailure::TimedOut);
  // Generous bound: only shows that the hang was ended, not how fast.
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(15));
}

TEST(HttpClient, TellsAnAnswerCutShortFromOtherFailures) {
  ModelApiServer server;
  ScriptedAnswer cut{200, R"({"message":{"content":"{\"fin)"};
  cut.truncate = true;
  server.script("/cut", cut);
  EXPECT_EQ(failureOf(getOf(server.url() + "/cut")), TransportFailure::Truncated);
}

TEST(HttpClient, ReportsARefusedConnection) {
  // A bound socket that does not listen: its port refuses, and no other
  // test can take it meanwhile.
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int port = ntohs(address.sin_port);

  EXPECT_EQ(failureOf(getOf("http://127.0.0.1:" + std::to_string(port) + "/api/tags")), TransportFailure::Refused);
  ::close(holder);
}

TEST(HttpClient, SpeaksOnlyHttpAndHttps) {
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "127.0.0.1:11434",
                          "localhost:11434/api/tags", ""}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(failureOf(getOf(url)), TransportFailure::BadAddress);
  }
}

TEST(HttpClient, RefusesToSendAKeyOverPlainHttpToAnotherMachine) {
  HttpRequest request = getOf("http://10.255.255.1:8080/v1/chat/completions");
  request.method = HttpMethod::Post;
  request.headers = {{"Authorization", "Bearer sk-live-abcdefgh"}};
  request.credential = "sk-live-abcdefgh";
  // Were it contacted, the call would end another way: an answer, or a
  // time-out at the deadline.
  request.deadline = Clock::now() + std::chrono::seconds(3);
  try {
    sendHttp(request);
    FAIL() << "the key was sent";
  } catch (const TransportError& error) {
    EXPECT_EQ(error.failure(), TransportFailure::InsecureKey);
    EXPECT_EQ(std::string(error.what()).find("sk-live-abcdefgh"), std::string::npos);
  }
}

TEST(HttpClient, SendsAKeyOverPlainHttpToThisMachine) {
  ModelApiServer server;
  server.script("/v1/chat/completions", ScriptedAnswer{200, "{}"});
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    HttpRequest request = getOf("http://" + host + ":" + std::to_string(server.port()) + "/v1/chat/completions");
    request.headers = {{"Authorization", "Bearer sk-local-key"}};
    request.credential = "sk-local-key";
    EXPECT_EQ(sendHttp(request).status, 200) << host;
  }
}

TEST(HttpClient, KnowsWhichAddressesAreThisMachine) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"http://127.0.0.1:11434", true},
      {"http://127.1.2.3/", true},
      {"http://localhost:8080/v1", true},
      {"http://LOCALHOST:8080/v1", true},
      {"http://[::1]:8080/", true},
      {"https://api.anthropic.com", false},
      {"http://10.255.255.1:8080", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://localhost.example.com/", false},
      {"http://example.com/127.0.0.1", false},
      {"http://127.0.0.1@example.com/", false},
      {"http://example.com?host=localhost", false},
      {"not a url", false},
  };
  for (const auto& [url, loopback] : cases) EXPECT_EQ(isLoopbackUrl(url), loopback) << url;
}

TEST(HttpClient, ShowsAddressesWithoutCredentialsOrQuery) {
  EXPECT_EQ(displayUrl("http://127.0.0.1:11434"), "http://127.0.0.1:11434");
  EXPECT_EQ(displayUrl("https://user:hunter2@models.example.com/v1?key=abc#x"), "https://models.example.com/v1");
}

TEST(HttpClient, MasksEveryOccurrenceOfTheKey) {
  EXPECT_EQ(maskKey("key sk-1234 and sk-1234sk-1234", "sk-1234"), "key [key] and [key][key]");
  EXPECT_EQ(maskKey("a short key stays", "a"), "a short key stays");
}

}  // namespace
}  // namespace kestrelwood::providers
