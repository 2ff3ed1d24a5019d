// Ollama: the request it is sent, whether it is available, and the prompts
// and answers it cut short.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "service/core/review_error.hpp"
#include "service/providers/model_api/ollama_api.hpp"
#include "tests/service/providers_model_api/model_api_server.hpp"

namespace kestrelwood::providers {
namespace {

using nlohmann::json;
using testing::ModelApiServer;
using testing::ScriptedAnswer;
using Clock = std::chrono::steady_clock;

OllamaSettings settingsFor(const ModelApiServer& server, std::string model = "qwen2.5-coder:7b") {
  OllamaSettings settings;
  settings.url = server.url() + "/";  // a trailing slash is common in settings files
  settings.model = std::move(model);
  settings.contextTokens = 16384;
  return settings;
}

ModelRequest requestOf(std::string content) {
  return {"Review the change; answer with one JSON document.", std::move(content), Clock::now() + std::chrono::seconds(20),
          2048};
}

std::string chatAnswer(const std::string& content, json extra = json::object()) {
  json answer = {{"model", "qwen2.5-coder:7b"},
                 {"message", {{"role", "assistant"}, {"content", content}}},
                 {"done", true},
                 {"done_reason", "stop"}};
  answer.update(extra);
  return answer.dump();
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

TEST(OllamaApi, PostsOneStreamedJsonChatWithTheContextSizeAndReturnsTheMessage) {
  ModelApiServer server;
  const std::string findings = R"({"summary":"ok","findings":[]})";
  server.script("/api/chat", ScriptedAnswer{200, chatAnswer(findings, {{"prompt_eval_count", 40}})});
  const auto client = makeOllamaClient(settingsFor(server));

  EXPECT_EQ(client->complete(requestOf("### File: a.py\n1 + x = 1\n")), findings);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/chat");
  EXPECT_FALSE(requests[0].hasHeader("Authorization"));
  const json body = json::parse(requests[0].body);
  EXPECT_EQ(body["model"], "qwen2.5-coder:7b");
  EXPECT_EQ(body["stream"], true);
  EXPECT_EQ(body["format"], "json");
  EXPECT_EQ(body["messages"], json::parse(R"([
      {"role":"system","content":"Review the change; answer with one JSON document."},
      {"role":"user","content":"### File: a.py\n1 + x = 1\n"}])"));
  EXPECT_EQ(body["options"]["num_ctx"], 16384);
  EXPECT_EQ(body["options"]["num_predict"], 2048);
  EXPECT_EQ(body["options"]["temperature"], 0);
}

TEST(OllamaApi, APromptOllamaEvidentlyCutIsAFailureAskingForALargerContext) {
  ModelApiServer server;
  const auto client = makeOllamaClient(settingsFor(server));
  const std::string content(40000, 'x');  // about 10000 tokens by the estimate
  struct Case {
    long long evaluated;
    bool cut;
  };
  for (const auto& [evaluated, cut] : {Case{16384, true}, Case{3000, true}, Case{9000, false}, Case{12000, false}}) {
    SCOPED_TRACE(evaluated);
    server.script("/api/chat", ScriptedAnswer{200, chatAnswer("{}", {{"prompt_eval_count", evaluated}})});
    if (cut) {
      const auto sentence = failureOf(*client, requestOf(content));
      EXPECT_NE(sentence.find("did not fit in Ollama's context of 16384 tokens"), std::string::npos) << sentence;
      EXPECT_NE(sentence.find("raise ollama.context_tokens"), std::string::npos) << sentence;
    } else {
      EXPECT_EQ(client->complete(requestOf(content)), "{}");
    }
  }
}

TEST(OllamaApi, AModelThatIsNotPulledIsNamedWithTheCommandThatPullsIt) {
  ModelApiServer server;
  server.script("/api/chat", ScriptedAnswer{404, R"({"error":"model \"qwen2.5-coder:7b\" not found, try pulling it first"})"});
  const auto client = makeOllamaClient(settingsFor(server));
  EXPECT_EQ(failureOf(*client, requestOf("x")),
            "Ollama has no model qwen2.5-coder:7b: pull it with `ollama pull qwen2.5-coder:7b`, or set ollama.model "
            "to one that `ollama list` shows.");
}

TEST(OllamaApi, AnAnswerStoppedAtItsLengthFailsOnlyWhenItsJsonIsOpen) {
  ModelApiServer server;
  const auto client = makeOllamaClient(settingsFor(server));

  server.script("/api/chat", ScriptedAnswer{200, chatAnswer(R"({"findings":[{"title":"Unquo)", {{"done_reason", "length"}})});
  const auto sentence = failureOf(*client, requestOf("x"));
  EXPECT_EQ(sentence.rfind("Ollama stopped its answer at the limit of 2048 tokens", 0), 0u) << sentence;

  server.script("/api/chat", ScriptedAnswer{200, chatAnswer(R"({"findings":[]} )", {{"done_reason", "length"}})});
  EXPECT_EQ(client->complete(requestOf("x")), R"({"findings":[]} )");
}

TEST(OllamaApi, IsAvailableWhenItAnswersAndListsTheModel) {
  const std::string tags = R"({"models":[
      {"name":"llama3:latest","model":"llama3:latest"},
      {"name":"qwen2.5-coder:7b","model":"qwen2.5-coder:7b"},
      {"name":"registry.local:5000/team/coder:latest"}]})";
  struct Case {
    std::string model;
    bool available;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"qwen2.5-coder:7b", true, ""},
      {"llama3", true, ""},  // no tag means :latest
      {"registry.local:5000/team/coder", true, ""},
      {"qwen2.5-coder:14b", false, "model qwen2.5-coder:14b not pulled"},
      {"qwen2.5-coder", false, "model qwen2.5-coder not pulled"},
  };
  ModelApiServer server;
  server.script("/api/tags", ScriptedAnswer{200, tags});
  for (const auto& [model, available, reason] : cases) {
    SCOPED_TRACE(model);
    const auto availability = ollamaAvailability(settingsFor(server, model));
    EXPECT_EQ(availability.available, available);
    EXPECT_EQ(availability.reason, reason);
  }
}

TEST(OllamaApi, IsNotAvailableWhenNothingOrSomethingElseAnswers) {
  OllamaSettings gone;
  {
    ModelApiServer stopped;
    gone = settingsFor(stopped);
  }
  EXPECT_EQ(ollamaAvailability(gone).reason, "not running");

  ModelApiServer other;
  other.script("/api/tags", ScriptedAnswer{200, "<html>a web page</html>"});
  EXPECT_EQ(ollamaAvailability(settingsFor(other)).reason, "not answering as Ollama");

  ModelApiServer hanging;
  ScriptedAnswer hang;
  hang.hang = true;
  hanging.script("/api/tags", hang);
  const auto started = Clock::now();
  EXPECT_EQ(ollamaAvailability(settingsFor(hanging)).reason, "not running");
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(15));  // the probe gives up on its own
}

TEST(OllamaApi, ModelNamesMatchWithTheImpliedLatestTag) {
  EXPECT_TRUE(isSameOllamaModel("llama3", "llama3:latest"));
  EXPECT_TRUE(isSameOllamaModel("llama3:latest", "llama3"));
  EXPECT_FALSE(isSameOllamaModel("llama3", "llama3:8b"));
  EXPECT_FALSE(isSameOllamaModel("llama", "llama3:latest"));
  EXPECT_FALSE(isSameOllamaModel("", ":latest"));
}

}  // namespace
}  // namespace kestrelwood::providers
