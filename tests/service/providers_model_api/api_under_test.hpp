#pragma once
// The three model APIs side by side, for the tests they share: how to make
// each client against a test server, where it posts, and what a good
// answer from it looks like.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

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
          }};
}

}  // namespace kestrelwood::testing
