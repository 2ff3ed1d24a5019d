#pragma once
// The three model APIs side by side, for the tests they share: how to make
// each client against a test server, where it posts, and what a good
// answer from it looks like.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "service/providers/model_api/anthropic_api.hpp"
#include "service/providers/model_api/ollama_api.hpp"
#include "service/providers/model_api/openai_api.hpp"

namespace kestrelwood::testing {

struct ApiUnderTest {
  std::string label;
  std::string path;     // where the client posts
  std::string subject;  // how its sentences name it
  bool usesKey = false;
  std::function<std::unique_ptr<providers::ModelClient>(const std::string& baseUrl, const std::string& key)> make;
  std::function<std::string(const std::string& text)> answerHolding;  // a 200 body whose answer is `text`
  /// The pieces of a streamed 200 body whose answer is `parts` joined, in the API's stream format.
  std::function<std::vector<std::string>(const std::vector<std::string>& parts)> streamHolding;
};

inline std::ostream& operator<<(std::ostream& out, const ApiUnderTest& api) { return out << api.label; }

inline ApiUnderTest ollamaUnderTest() {
  return {"ollama", "/api/chat", "Ollama", false,
          [](const std::string& url, const std::string&) {
            providers::OllamaSettings settings;
            settings.url = url;
            settings.model = "qwen2.5-coder:7b";
            settings.contextTokens = 16384;
            return providers::makeOllamaClient(settings);
          },
          [](const std::string& text) {
            return nlohmann::json{{"model", "qwen2.5-coder:7b"},
                                  {"message", {{"role", "assistant"}, {"content", text}}},
                                  {"done", true},
                                  {"done_reason", "stop"}}
                .dump();
          },
          [](const std::vector<std::string>& parts) {
            // One JSON object per line; the last one, done, carries no text.
            std::vector<std::string> lines;
            for (const auto& part : parts)
              lines.push_back(nlohmann::json{{"message", {{"role", "assistant"}, {"content", part}}}, {"done", false}}.dump() + "\n");
            lines.push_back(R"({"message":{"role":"assistant","content":""},"done":true,"done_reason":"stop","eval_count":12})" "\n");
            return lines;
          }};
}

inline ApiUnderTest openAiUnderTest() {
  return {"openai", "/v1/chat/completions", "The OpenAI-compatible server", true,
          [](const std::string& url, const std::string& key) {
            providers::OpenAiSettings settings;
            settings.baseUrl = url;
            settings.model = "gpt-4.1-mini";
            settings.apiKey = key;
            return providers::makeOpenAiClient(settings);
          },
          [](const std::string& text) {
            return nlohmann::json{
                {"choices",
                 nlohmann::json::array(
                     {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", text}}}, {"finish_reason", "stop"}}})},
                {"usage", {{"prompt_tokens", 100}, {"completion_tokens", 20}}}}
                .dump();
          },
          [](const std::vector<std::string>& parts) {
            std::vector<std::string> events;
            const auto chunk = [](const nlohmann::json& delta, const nlohmann::json& finish) {
              return "data: " +
                     nlohmann::json{{"object", "chat.completion.chunk"},
                                    {"choices", nlohmann::json::array({{{"index", 0}, {"delta", delta}, {"finish_reason", finish}}})}}
                         .dump() +
                     "\n\n";
            };
            events.push_back(chunk({{"role", "assistant"}, {"content", ""}}, nullptr));
            for (const auto& part : parts) events.push_back(chunk({{"content", part}}, nullptr));
            events.push_back(chunk(nlohmann::json::object(), "stop"));
            events.push_back("data: [DONE]\n\n");
            return events;
          }};
}

inline ApiUnderTest anthropicUnderTest() {
  return {"anthropic", "/v1/messages", "The Anthropic API", true,
          [](const std::string& url, const std::string& key) {
            providers::AnthropicSettings settings;
            settings.baseUrl = url;
            settings.model = "claude-sonnet-4-5";
            settings.apiKey = key;
            return providers::makeAnthropicClient(settings);
          },
          [](const std::string& text) {
            return nlohmann::json{{"type", "message"},
                                  {"content", nlohmann::json::array({{{"type", "text"}, {"text", text}}})},
                                  {"stop_reason", "end_turn"},
                                  {"usage", {{"input_tokens", 100}, {"output_tokens", 20}}}}
                .dump();
          },
          [](const std::vector<std::string>& parts) {
            const auto event = [](const std::string& name, const nlohmann::json& data) {
              return "event: " + name + "\ndata: " + data.dump() + "\n\n";
            };
            std::vector<std::string> events = {
                event("message_start", {{"type", "message_start"}, {"message", {{"type", "message"}, {"content", nlohmann::json::array()}}}}),
                event("content_block_start",
                      {{"type", "content_block_start"}, {"index", 0}, {"content_block", {{"type", "text"}, {"text", ""}}}}),
                ": a comment line the client skips\n\n",
            };
            for (const auto& part : parts)
              events.push_back(event("content_block_delta", {{"type", "content_block_delta"},
                                                             {"index", 0},
                                                             {"delta", {{"type", "text_delta"}, {"text", part}}}}));
            events.push_back(event("content_block_stop", {{"type", "content_block_stop"}, {"index", 0}}));
            events.push_back(event("message_delta", {{"type", "message_delta"}, {"delta", {{"stop_reason", "end_turn"}}}}));
            events.push_back(event("message_stop", {{"type", "message_stop"}}));
            return events;
          }};
}

}  // namespace kestrelwood::testing
