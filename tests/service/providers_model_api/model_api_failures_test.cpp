// What every model API's client shares: a failing server becomes one
// sentence that names the API and says what to do, never holding the key;
// a change that is not valid UTF-8 still goes out as valid JSON.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "service/core/review_error.hpp"
#include "tests/service/providers_model_api/api_under_test.hpp"
#include "tests/service/providers_model_api/model_api_server.hpp"

namespace kestrelwood::testing {
namespace {

using providers::ModelRequest;
using Clock = std::chrono::steady_clock;

constexpr const char* kKey = "sk-test-9f8e7d6c5b4a39281706";

ModelRequest requestWithin(std::chrono::milliseconds time) {
  return {"Review the change and answer with JSON.", "### File: app.py\n@@ -1,1 +1,2 @@\n1   import os\n2 + x = 1\n",
          Clock::now() + time, 1000};
}

/// The sentence `complete` fails with; a failure of the test when it answers.
std::string failureSentence(providers::ModelClient& client, const ModelRequest& request) {
  try {
    const auto answer = client.complete(request);
    ADD_FAILURE() << "answered: " << answer;
  } catch (const review::ReviewError& error) {
    EXPECT_EQ(error.kind(), review::ErrorKind::ProviderFailure);
    return error.what();
  }
  return {};
}

std::string failureSentence(providers::ModelClient& client) {
  return failureSentence(client, requestWithin(std::chrono::seconds(20)));
}

class ModelApiFailures : public ::testing::TestWithParam<ApiUnderTest> {
 protected:
  std::unique_ptr<providers::ModelClient> client(const std::string& url) const {
    return GetParam().make(url, GetParam().usesKey ? kKey : "");
  }
  ModelApiServer server_;
};

struct StatusCase {
  int status;
  std::string body;
  std::string keyedSays;    // the sentence of an API with keys holds this
  std::string unkeyedSays;  // ... and of one without (Ollama)
};

TEST_P(ModelApiFailures, EachErrorStatusBecomesASentenceNamingTheApi) {
  const std::vector<StatusCase> cases = {
      {401, R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})",
       "refused the API key (401): check the key in", "refused the request (401)."},
      {403, R"({"error":{"message":"Your key has no access to this model.","type":"permission_error"}})",
       "refused the API key (403): check the key in", "refused the request (403)."},
      {429, R"({"error":{"message":"Rate limit reached","type":"rate_limit_error"}})",
       "is limiting the rate of requests (429): try again in a minute.", "is limiting the rate of requests (429)"},
      {500, R"({"error":"internal failure"})", "had a server error (500): try again later.",
       "had a server error (500): try again later."},
      {503, "<html>Service Unavailable</html>", "had a server error (503)", "had a server error (503)"},
      {529, R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
       "is overloaded (529): try again in a few minutes.", "is overloaded (529)"},
      {400, R"({"error":{"message":"messages: field required\u0007\n\tsecond line","type":"invalid_request_error"}})",
       "refused the request (400). It said: \"messages: field required second line\"",
       "refused the request (400). It said: \"messages: field required second line\""},
  };
  const auto api = GetParam();
  for (const auto& [status, body, keyedSays, unkeyedSays] : cases) {
    SCOPED_TRACE(status);
    server_.script(api.path, ScriptedAnswer{status, body});
    const auto sentence = failureSentence(*client(server_.url()));
    EXPECT_EQ(sentence.rfind(api.subject, 0), 0u) << sentence;
    EXPECT_NE(sentence.find(api.usesKey ? keyedSays : unkeyedSays), std::string::npos) << sentence;
  }
}

TEST_P(ModelApiFailures, AnAnswerThatIsNotTheApisJsonIsAFailure) {
  const auto api = GetParam();
  for (const std::string& body : {std::string("<html>a captive portal</html>"), std::string(R"({"unexpected":true})"),
                                 std::string("[1,2,3]"), api.answerHolding("   ")}) {
    SCOPED_TRACE(body);
    server_.script(api.path, ScriptedAnswer{200, body});
    const auto sentence = failureSentence(*client(server_.url()));
    EXPECT_NE(sentence.find(api.subject + " gave an answer that is not the JSON its API describes"), std::string::npos)
        << sentence;
  }
}

TEST_P(ModelApiFailures, AnAnswerCutShortByTheConnectionIsAFailure) {
  ScriptedAnswer cut{200, GetParam().answerHolding(R"({"summary":"fine","findings":[]})").substr(0, 40)};
  cut.truncate = true;
  server_.script(GetParam().path, cut);
  const auto sentence = failureSentence(*client(server_.url()));
  EXPECT_NE(sentence.find("gave an answer that is not complete JSON"), std::string::npos) << sentence;
}

TEST_P(ModelApiFailures, AServerThatNeverAnswersIsLeftAtTheDeadline) {
  ScriptedAnswer hang;
  hang.hang = true;
  server_.script(GetParam().path, hang);
  const auto started = Clock::now();
  const auto sentence = failureSentence(*client(server_.url()), requestWithin(std::chrono::seconds(2)));
  EXPECT_EQ(sentence, GetParam().subject +
                          " did not answer within 2 seconds: review a smaller change, or raise "
                          "review_timeout_seconds in the settings file (~/.config/kestrelwood/review.json).");
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(20));  // ended, however slowly
}

TEST_P(ModelApiFailures, ARedirectIsNotFollowed) {
  ModelApiServer elsewhere;
  elsewhere.script(GetParam().path, ScriptedAnswer{200, GetParam().answerHolding("{}")});
  server_.script(GetParam().path, ScriptedAnswer{302, "", {{"Location", elsewhere.url() + GetParam().path}}});

  const auto sentence = failureSentence(*client(server_.url()));

  EXPECT_NE(sentence.find("answered with a redirect (302) to " + elsewhere.url() + GetParam().path), std::string::npos)
      << sentence;
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_P(ModelApiFailures, NothingListeningIsASentenceAboutTheAddress) {
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

  const auto sentence = failureSentence(*client(url));
  ::close(holder);

  if (GetParam().label == "ollama") {
    EXPECT_EQ(sentence, "Ollama is not running at " + url + ": start it with `ollama serve`.");
  } else {
    EXPECT_NE(sentence.find(" at " + url + ": "), std::string::npos) << sentence;
    EXPECT_NE(sentence.find("base_url"), std::string::npos) << sentence;
  }
}

TEST_P(ModelApiFailures, AChangeThatIsNotUtf8IsSentAsValidJson) {
  server_.script(GetParam().path, ScriptedAnswer{200, GetParam().answerHolding("{}")});
  auto request = requestWithin(std::chrono::seconds(20));
  request.content = "### File: legacy.txt\n1 + caf\xe9 \xff\n";  // Latin-1 bytes
  EXPECT_EQ(client(server_.url())->complete(request), "{}");
  ASSERT_EQ(server_.requests().size(), 1u);
  const auto sent = nlohmann::json::parse(server_.requests()[0].body);
  EXPECT_NE(sent.dump().find("caf\xef\xbf\xbd \xef\xbf\xbd"), std::string::npos) << sent.dump();
}

INSTANTIATE_TEST_SUITE_P(EveryApi, ModelApiFailures,
                         ::testing::Values(ollamaUnderTest(), openAiUnderTest(), anthropicUnderTest()),
                         [](const auto& info) { return info.param.label; });

using KeyedApiFailures = ModelApiFailures;

TEST_P(KeyedApiFailures, TheKeyNeverAppearsInASentenceEvenWhenTheServerEchoesIt) {
  const auto api = GetParam();
  const std::string key = kKey;
  const std::vector<ScriptedAnswer> answers = {
      {401, R"({"error":{"message":"Incorrect API key provided: )" + key + R"(."}})"},
      // An echo long enough to be cut for the sentence, the cut falling inside the key.
      {400, R"({"error":{"message":")" + std::string(290, 'a') + " " + key + R"("}})"},
      {200, R"({"error":"bad key )" + key + R"("})"},
      {302, "", {{"Location", "https://elsewhere.example/" + key + "/v1?k=" + key}}},
  };
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.status);
    server_.script(api.path, answer);
    const auto sentence = failureSentence(*client(server_.url()));
    EXPECT_FALSE(sentence.empty());
    EXPECT_EQ(sentence.find(key.substr(0, 12)), std::string::npos) << sentence;
  }
  for (const auto& request : server_.requests()) EXPECT_EQ(request.body.find(key), std::string::npos);
}

TEST_P(KeyedApiFailures, AKeyIsNotSentOverPlainHttpToAnotherMachine) {
  // 10.255.255.1 is never contacted: were it, the call would end another
  // way (an answer, or a time-out after the two seconds it has).
  const auto sentence = failureSentence(*client("http://10.255.255.1:8080"), requestWithin(std::chrono::seconds(2)));
  EXPECT_NE(sentence.find("The API key is sent only over https: set "), std::string::npos) << sentence;
  EXPECT_EQ(sentence.find(kKey), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(ApisWithKeys, KeyedApiFailures, ::testing::Values(openAiUnderTest(), anthropicUnderTest()),
                         [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace kestrelwood::testing
