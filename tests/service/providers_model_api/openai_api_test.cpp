// The OpenAI-compatible client: the request it sends, the parameters it
// drops when a server refuses them, answers stopped at their length, and
// when the provider counts as available.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "service/core/review_error.hpp"
#include "service/providers/model_api/openai_api.hpp"
#include "tests/service/providers_model_api/model_api_server.hpp"

namespace kestrelwood::providers {
namespace {

using nlohmann::json;
using testing::ModelApiServer;
using testing::ScriptedAnswer;
using Clock = std::chrono::steady_clock;

OpenAiSettings settingsFor(const std::string& baseUrl, std::string key = "sk-proj-abcdef123456") {
  OpenAiSettings settings;
  settings.baseUrl = baseUrl;
  settings.model = "gpt-4.1-mini";
  settings.apiKey = std::move(key);
  return settings;
}

ModelRequest requestOf(std::string content) {
  return {"Review the change.", std::move(content), Clock::now() + std::chrono::seconds(20), 3000};
}

std::string completion(const std::string& content, const std::string& finish = "stop") {
  return json{{"choices", json::array({{{"index", 0},
                                        {"message", {{"role", "assistant"}, {"content", content}}},
                                        {"finish_reason", finish}}})}}
      .dump();
}

std::string failureOf(ModelClient& client, const ModelRequest& request) {
  try {
    client.complete(request);
  } catch (const review::ReviewError& error) {
    return error.what();
  }
  ADD_FAILURE() << "the call succeeded";
  return {};
}

TEST(OpenAiApi, PostsAJsonModeChatWithTheBearerKeyAndReturnsTheFirstChoice) {
  ModelApiServer server;
  server.script("/v1/chat/completions", ScriptedAnswer{200, completion(R"({"findings":[]})")});
  // A base that already ends in /v1 (as llama.cpp and vLLM document it) is the same server.
  for (const std::string& base : {server.url(), server.url() + "/v1", server.url() + "/v1/"}) {
    SCOPED_TRACE(base);
    EXPECT_EQ(makeOpenAiClient(settingsFor(base))->complete(requestOf("### File: a.tf\n1 + x\n")), R"({"findings":[]})");
  }

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& request : requests) EXPECT_EQ(request.path, "/v1/chat/completions");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-proj-abcdef123456");
  const json body = json::parse(requests[0].body);
  EXPECT_EQ(body["model"], "gpt-4.1-mini");
  EXPECT_EQ(body["messages"], json::parse(R"([{"role":"system","content":"Review the change."},
                                              {"role":"user","content":"### File: a.tf\n1 + x\n"}])"));
  EXPECT_EQ(body["max_tokens"], 3000);
  EXPECT_EQ(body["temperature"], 0);
  EXPECT_EQ(body["stream"], true);
  EXPECT_EQ(body["response_format"], json::parse(R"({"type":"json_object"})"));
}

TEST(OpenAiApi, ALocalServerWithoutKeyGetsNoAuthorizationHeader) {
  ModelApiServer server;
  server.script("/v1/chat/completions", ScriptedAnswer{200, completion("{}")});
  EXPECT_EQ(makeOpenAiClient(settingsFor(server.url(), ""))->complete(requestOf("x")), "{}");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_FALSE(server.requests()[0].hasHeader("Authorization"));
}

TEST(OpenAiApi, AsksAgainWithoutWhatTheServerRefused) {
  struct Case {
    std::string refusal;  // the 400 body
    std::string dropped;  // the field the second request leaves out
    std::string added;    // and the one it carries in its place, if any
  };
  const std::vector<Case> cases = {
      {R"({"error":{"message":"response_format type json_object is not supported","type":"invalid_request_error"}})",
       "response_format", ""},
      {R"({"error":{"message":"Unsupported parameter","param":"response_format"}})", "response_format", ""},
      {R"({"error":{"message":"Unsupported parameter: 'max_tokens' is not supported with this model. Use 'max_completion_tokens' instead.","param":"max_tokens","code":"unsupported_parameter"}})",
       "max_tokens", "max_completion_tokens"},
      {R"({"error":{"message":"Unsupported value: 'temperature' does not support 0 with this model.","param":"temperature"}})",
       "temperature", ""},
  };
  for (const auto& [refusal, dropped, added] : cases) {
    SCOPED_TRACE(dropped);
    ModelApiServer server;
    server.script("/v1/chat/completions", {ScriptedAnswer{400, refusal}, ScriptedAnswer{200, completion("{}")}});
    EXPECT_EQ(makeOpenAiClient(settingsFor(server.url()))->complete(requestOf("x")), "{}");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(json::parse(requests[0].body).contains(dropped));
    const json second = json::parse(requests[1].body);
    EXPECT_FALSE(second.contains(dropped));
    if (!added.empty()) {
      EXPECT_EQ(second[added], 3000);
    }
  }
}

TEST(OpenAiApi, AskingAgainEndsWhenNothingIsLeftToDrop) {
  ModelApiServer server;
  server.script("/v1/chat/completions",
                ScriptedAnswer{400, R"({"error":{"message":"response_format and temperature: bad request"}})"});
  const auto sentence = failureOf(*makeOpenAiClient(settingsFor(server.url())), requestOf("x"));
  EXPECT_NE(sentence.find("refused the request (400)"), std::string::npos) << sentence;
  EXPECT_EQ(server.requests().size(), 3u);  // as sent, without response_format, without temperature
}

TEST(OpenAiApi, AnAnswerStoppedAtItsLengthFailsOnlyWhenItsJsonIsOpen) {
  ModelApiServer server;
  const auto client = makeOpenAiClient(settingsFor(server.url()));
  server.script("/v1/chat/completions", ScriptedAnswer{200, completion(R"({"findings":[{"tit)", "length")});
  EXPECT_EQ(failureOf(*client, requestOf("x")),
            "The OpenAI-compatible server stopped its answer at the limit of 3000 tokens, before the JSON was "
            "complete: review fewer files at once (lower token_budget in the settings file "
            "(~/.config/kestrelwood/review.json)).");

  server.script("/v1/chat/completions", ScriptedAnswer{200, completion("```json\n{\"findings\":[]}\n```", "length")});
  EXPECT_EQ(client->complete(requestOf("x")), "```json\n{\"findings\":[]}\n```");
}

TEST(OpenAiApi, AModelThatDeclinesSaysSo) {
  ModelApiServer server;
  server.script("/v1/chat/completions",
                ScriptedAnswer{200, R"({"choices":[{"message":{"role":"assistant","content":null,
                                        "refusal":"I can't help with that."},"finish_reason":"stop"}]})"});
  EXPECT_EQ(failureOf(*makeOpenAiClient(settingsFor(server.url())), requestOf("x")),
            "The model behind the OpenAI-compatible server declined the review: \"I can't help with that.\"");
}

TEST(OpenAiApi, IsAvailableWhenConfiguredWithAKeyOrOnThisMachine) {
  struct Case {
    std::string baseUrl, model, key;
    bool available;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"", "", "", false, "not configured"},
      {"https://api.openai.com", "", "sk-x", false, "not configured"},
      {"", "gpt-4.1", "sk-x", false, "not configured"},
      {"https://api.openai.com", "gpt-4.1", "", false, "no API key"},
      {"https://api.openai.com", "gpt-4.1", "sk-x", true, ""},
      {"http://127.0.0.1:8080", "qwen", "", true, ""},
      {"http://localhost:8000/v1", "qwen", "", true, ""},
      {"http://192.168.1.20:8080", "qwen", "", false, "no API key"},
      {"http://192.168.1.20:8080", "qwen", "sk-x", false, "needs an https address"},
  };
  for (const auto& [baseUrl, model, key, available, reason] : cases) {
    SCOPED_TRACE(baseUrl + " " + model);
    OpenAiSettings settings{baseUrl, model, key};
    const auto availability = openAiAvailability(settings);
    EXPECT_EQ(availability.available, available);
    EXPECT_EQ(availability.reason, reason);
  }
}

}  // namespace
}  // namespace kestrelwood::providers
