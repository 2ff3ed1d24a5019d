#include "service/providers/model_api/anthropic_api.hpp"

#include <nlohmann/json.hpp>

#include "service/providers/model_api/api_failure.hpp"
#include "service/providers/model_api/http_client.hpp"

namespace kestrelwood::providers {
namespace {

using nlohmann::json;

ApiVoice anthropicVoice(const AnthropicSettings& settings) {
  ApiVoice voice;
  voice.name = "The Anthropic API";
  voice.addressSetting = "anthropic.base_url";
  voice.modelSetting = "anthropic.model";
  voice.keyHint = "ANTHROPIC_API_KEY or anthropic.api_key in the settings file";
  voice.refused = "The Anthropic API refused the connection";
  voice.refusedAdvice = "check the network connection and anthropic.base_url in the settings file";
  voice.key = settings.apiKey;
  return voice;
}

class AnthropicClient : public ModelClient {
 public:
  explicit AnthropicClient(AnthropicSettings settings)
      : settings_(std::move(settings)), url_(messagesUrl(settings_.baseUrl)), failures_(anthropicVoice(settings_)) {}

  std::string complete(const ModelRequest& request) override {
    const json body = {
        {"model", settings_.model},
        {"max_tokens", request.answerTokens},
        {"system", request.instructions},
        {"messages", json::array({{{"role", "user"}, {"content", request.content}}})},
    };
    HttpRequest http;
    http.method = HttpMethod::Post;
    http.url = url_;
    http.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    http.deadline = request.deadline;
    http.headers = {{"x-api-key", settings_.apiKey}, {"anthropic-version", "2023-06-01"}};
    http.credential = settings_.apiKey;

    const HttpResponse response = failures_.send(http, settings_.baseUrl, secondsUntil(request.deadline));
    if (response.status != 200) failures_.status(response);
    return answerOf(response, request);
  }

 private:
  std::string answerOf(const HttpResponse& response, const ModelRequest& request) const {
    const json parsed = json::parse(response.body, nullptr, false);
    if (!parsed.is_object()) failures_.badAnswer("the body is not a JSON object");
    if (parsed.value("type", std::string()) == "error")
      failures_.fail("The Anthropic API reported an error: \"" + apiErrorMessage(response.body, settings_.apiKey) +
                     "\"");
    const auto content = parsed.find("content");
    if (content == parsed.end() || !content->is_array()) failures_.badAnswer("no content blocks");
    std::string text;
    for (const auto& block : *content) {
      if (!block.is_object() || block.value("type", std::string()) != "text") continue;
      const auto part = block.find("text");
      if (part != block.end() && part->is_string()) text += part->get<std::string>();
    }
    return failures_.checkedText(std::move(text), parsed.value("stop_reason", std::string()) == "max_tokens",
                                 request.answerTokens, "no text in its content");
  }

  AnthropicSettings settings_;
  std::string url_;
  ApiFailures failures_;
};

}  // namespace

std::unique_ptr<ModelClient> makeAnthropicClient(const AnthropicSettings& settings) {
  return std::make_unique<AnthropicClient>(settings);
}

Availability anthropicAvailability(const AnthropicSettings& settings) {
  if (settings.apiKey.empty()) return {false, "no API key"};
  return {true, ""};
}

std::string messagesUrl(std::string baseUrl) {
  while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
  if (baseUrl.ends_with("/v1/messages")) return baseUrl;
  if (baseUrl.ends_with("/v1")) return baseUrl + "/messages";
  return baseUrl + "/v1/messages";
}

}  // namespace kestrelwood::providers
