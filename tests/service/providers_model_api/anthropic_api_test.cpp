// The Anthropic Messages client: the request and headers it sends, the
// text blocks it joins, answers stopped at max_tokens, availability.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "service/core/review_error.hpp"
#include "service/providers/model_api/anthropic_api.hpp"
#include "tests/service/providers_model_api/model_api_server.hpp"

namespace kestrelwood::providers {
namespace {

using nlohmann::json;
using testing::ModelApiServer;
using testing::ScriptedAnswer;
using Clock = std::chrono::steady_clock;

AnthropicSettings settingsFor(const std::string& baseUrl) {
  AnthropicSettings settings;
  settings.baseUrl = baseUrl;
  settings.model = "claude-sonnet-4-5";
  settings.apiKey = "sk-ant-api03-testkey-0123456789";
  return settings;
}

ModelRequest requestOf(std::string content) {
  return {"You review changes.", std::move(content), Clock::now() + std::chrono::seconds(20), 4096};
}

TEST(AnthropicApi, PostsAMessagesRequestWithItsHeadersAndJoinsTheTextBlocks) {
  ModelApiServer server;
  server.script("/v1/messages", ScriptedAnswer{200, R"({"type":"message","role":"assistant","content":[
      {"type":"text","text":"{\"summary\":\"ok\","},
      {"type":"tool_use","id":"t1","name":"x","input":{}},
      {"type":"text","text":"\"findings\":[]}"}],
      "stop_reason":"end_turn","usage":{"input_tokens":12,"output_tokens":8}})"});

  EXPECT_EQ(makeAnthropicClient(settingsFor(server.url()))->complete(requestOf("### File: main.tf\n1 + x\n")),
            R"({"summary":"ok","findings":[]})");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/v1/messages");
  EXPECT_EQ(requests[0].header("x-api-key"), "sk-ant-api03-testkey-0123456789");
  EXPECT_EQ(requests[0].header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  EXPECT_FALSE(requests[0].hasHeader("Authorization"));
  EXPECT_EQ(json::parse(requests[0].body), json::parse(R"({
      "model":"claude-sonnet-4-5","max_tokens":4096,"system":"You review changes.",
      "messages":[{"role":"user","content":"### File: main.tf\n1 + x\n"}],"stream":true})"));
}

TEST(AnthropicApi, ABaseUrlEndingInV1IsTheSameServer) {
  ModelApiServer server;
  server.script("/v1/messages", ScriptedAnswer{200, R"({"content":[{"type":"text","text":"{}"}]})"});
  EXPECT_EQ(makeAnthropicClient(settingsFor(server.url() + "/v1/"))->complete(requestOf("x")), "{}");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/v1/messages");
}

TEST(AnthropicApi, QuotesTheApisOwnErrorMessage) {
  ModelApiServer server;
  server.script("/v1/messages",
                ScriptedAnswer{404, R"({"type":"error","error":{"type":"not_found_error","message":"model: claude-nope"}})"});
  try {
    makeAnthropicClient(settingsFor(server.url()))->complete(requestOf("x"));
    FAIL() << "the call succeeded";
  } catch (const review::ReviewError& error) {
    EXPECT_STREQ(error.what(),
                 "The Anthropic API knows no such model or address (404): check anthropic.model and "
                 "anthropic.base_url. It said: \"model: claude-nope\"");
  }
}

TEST(AnthropicApi, AnAnswerStoppedAtMaxTokensFailsOnlyWhenItsJsonIsOpen) {
  ModelApiServer server;
  const auto client = makeAnthropicClient(settingsFor(server.url()));
  server.script("/v1/messages",
                ScriptedAnswer{200, R"({"content":[{"type":"text","text":"{\"findings\":[{"}],"stop_reason":"max_tokens"})"});
  try {
    client->complete(requestOf("x"));
    FAIL() << "an open answer was returned";
  } catch (const review::ReviewError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("The Anthropic API stopped its answer at the limit of 4096 tokens", 0), 0u)
        << error.what();
  }
  server.script("/v1/messages",
                ScriptedAnswer{200, R"({"content":[{"type":"text","text":"{\"findings\":[]}"}],"stop_reason":"max_tokens"})"});
  EXPECT_EQ(client->complete(requestOf("x")), R"({"findings":[]})");
}

TEST(AnthropicApi, IsAvailableOnlyWithAKey) {
  AnthropicSettings settings;
  EXPECT_FALSE(anthropicAvailability(settings).available);
  EXPECT_EQ(anthropicAvailability(settings).reason, "no API key");
  settings.apiKey = "sk-ant-x";
  EXPECT_TRUE(anthropicAvailability(settings).available);
}

}  // namespace
}  // namespace kestrelwood::providers
