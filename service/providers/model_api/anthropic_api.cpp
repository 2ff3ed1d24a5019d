/*
 * Sends one review request to the Anthropic Messages API and returns the text of the answer. The
 * call always asks for a stream, which feeds the progress report while it arrives; afterwards
 * joinedAnswer folds the events into the shape of a plain message. A streamed and an unstreamed
 * reply therefore both end in answerOf, which extracts the text. Failures leave as exceptions
 * through ApiFailures, whose wording comes from anthropicVoice.
 */
#include "service/providers/model_api/anthropic_api.hpp"

#include <nlohmann/json.hpp>

#include "service/providers/model_api/answer_stream.hpp"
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
  // Handed over so that ApiFailures can mask the key in the sentences it throws.
  voice.key = settings.apiKey;
  return voice;
}

/// The text a streamed event adds: a text delta of a content block.
std::string streamedText(const json& piece) {
  // Serves both the live character count and joinedAnswer, so what the watcher sees counted is the
  // text that is later joined. Events without a text delta add an empty string.
  if (piece.value("type", std::string()) != "content_block_delta") return {};
  const auto delta = piece.find("delta");
  if (delta == piece.end() || !delta->is_object() || delta->value("type", std::string()) != "text_delta") return {};
  const auto text = delta->find("text");
  return text != delta->end() && text->is_string() ? text->get<std::string>() : std::string();
}

/// The streamed events as the one message a non-streamed call gets: the
/// text deltas joined, the stop reason of the message delta; an error event as it is.
json joinedAnswer(const std::vector<json>& pieces) {
  std::string text;
  json stopReason = nullptr;
  for (const auto& piece : pieces) {
    const std::string type = piece.value("type", std::string());
    // Text gathered before the error is dropped: the event itself becomes the body, and answerOf
    // recognises it by its type.
    if (type == "error") return piece;
    text += streamedText(piece);
    if (type == "message_delta" && piece.contains("delta") && piece["delta"].is_object())
      stopReason = piece["delta"].value("stop_reason", json(nullptr));
  }
  return {{"type", "message"}, {"content", json::array({{{"type", "text"}, {"text", text}}})}, {"stop_reason", stopReason}};
}

// Calls may overlap because complete changes no member: the request, the stream and the response
// are locals of each call.
class AnthropicClient : public ModelClient {
 public:
  // The parameter has been moved from by the time the later members are built, so they read
  // settings_. This relies on settings_ being declared before url_ and failures_.
  explicit AnthropicClient(AnthropicSettings settings)
      : settings_(std::move(settings)), url_(messagesUrl(settings_.baseUrl)), failures_(anthropicVoice(settings_)) {}

  std::string complete(const ModelRequest& request) override {
    const json body = {
        {"model", settings_.model},
        {"max_tokens", request.answerTokens},
        {"system", request.instructions},
        {"messages", json::array({{{"role", "user"}, {"content", request.content}}})},
        {"stream", true},
    };
    HttpRequest http;
    http.method = HttpMethod::Post;
    http.url = url_;
    // The replace handler writes U+FFFD for invalid UTF-8; with the default handler dump would
    // throw on a change that holds such bytes.
    http.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    http.deadline = request.deadline;
    http.headers = {{"x-api-key", settings_.apiKey}, {"anthropic-version", "2023-06-01"}};
    // Tells sendHttp that the request carries a key, which makes it refuse plain http to other
    // machines and mask the key in libcurl's error text.
    http.credential = settings_.apiKey;
    http.stop = request.stop;
    // Captured by reference in onBody, which is called only during send, so the stream must stay
    // alive until send returns.
    AnswerStream stream(streamedText, request.activity);
    http.onBody = [&stream](std::string_view bytes) { stream.feed(bytes); };

    // Failure sentences get the configured base address rather than url_, since that is what the
    // user can correct. The seconds are worked out before the transfer starts, so a time-out
    // reports the time the call was given.
    HttpResponse response = failures_.send(http, settings_.baseUrl, secondsUntil(request.deadline));
    // Does not return: from here on the status is 200.
    if (response.status != 200) failures_.status(response);
    // A reply that came as one document skips this and is read as it is.
    if (AnswerStream::isStreamed(response.body))
      response.body = joinedAnswer(AnswerStream::piecesOf(response.body)).dump(-1, ' ', false, json::error_handler_t::replace);
    return answerOf(response, request);
  }

 private:
  std::string answerOf(const HttpResponse& response, const ModelRequest& request) const {
    const json parsed = json::parse(response.body, nullptr, false);
    if (!parsed.is_object()) failures_.badAnswer("the body is not a JSON object");
    // Reached with status 200 too, since a stream can report an error after it has begun.
    if (parsed.value("type", std::string()) == "error")
      failures_.fail("The Anthropic API reported an error: \"" + apiErrorMessage(response.body, settings_.apiKey) +
                     "\"");
    const auto content = parsed.find("content");
    if (content == parsed.end() || !content->is_array()) failures_.badAnswer("no content blocks");
    std::string text;
    for (const auto& block : *content) {
      // Blocks of other types are skipped rather than refused; if no text remains, checkedText
      // fails the call.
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

// Looks only at whether a key is set and sends nothing, so a wrong key shows up later, as a 401 or
// 403 from the call.
Availability anthropicAvailability(const AnthropicSettings& settings) {
  if (settings.apiKey.empty()) return {false, "no API key"};
  return {true, ""};
}

// Trailing slashes go first so that the endings can be compared: a base ending in "/v1/" becomes
// "/v1" and then gains "/messages". A complete messages address is returned unchanged, so applying
// this twice does no harm.
std::string messagesUrl(std::string baseUrl) {
  while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
  if (baseUrl.ends_with("/v1/messages")) return baseUrl;
  if (baseUrl.ends_with("/v1")) return baseUrl + "/messages";
  return baseUrl + "/v1/messages";
}

}  // namespace kestrelwood::providers
