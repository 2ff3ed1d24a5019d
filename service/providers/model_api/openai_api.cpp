/*
 * Posts a model request to a chat-completions endpoint and returns the checked text of the first
 * choice. The client's call owns the JSON body and loops: a streamed reply is folded into the
 * non-streamed shape and read like any other, while a 400 reply is searched for a refused
 * parameter, which is taken out of the body or renamed before the next try. These adjustments live
 * only in that body, so a new call starts with the full set again. All tries share the request's
 * deadline. The availability check judges the settings alone and sends nothing.
 */
#include "service/providers/model_api/openai_api.hpp"

#include <nlohmann/json.hpp>

#include "service/providers/model_api/answer_stream.hpp"
#include "service/providers/model_api/api_failure.hpp"
#include "service/providers/model_api/http_client.hpp"

namespace kestrelwood::providers {
namespace {

using nlohmann::json;

ApiVoice openAiVoice(const OpenAiSettings& settings) {
  ApiVoice voice;
  voice.name = "The OpenAI-compatible server";
  voice.addressSetting = "openai.base_url";
  voice.modelSetting = "openai.model";
  voice.keyHint = "OPENAI_API_KEY or openai.api_key in the settings file";
  voice.refused = "Nothing accepts connections";
  voice.refusedAdvice = "start the OpenAI-compatible server, or correct openai.base_url in the settings file";
  voice.key = settings.apiKey;
  return voice;
}

bool mentions(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

/// The first choice's delta of a streamed chunk, or null.
const json* firstDelta(const json& piece) {
  // The result points into `piece` and is valid only as long as `piece` is. The empty() test has
  // to precede [0], as a chunk may carry an empty `choices` array.
  const auto choices = piece.find("choices");
  if (choices == piece.end() || !choices->is_array() || choices->empty() || !(*choices)[0].is_object()) return nullptr;
  const auto delta = (*choices)[0].find("delta");
  return delta != (*choices)[0].end() && delta->is_object() ? &*delta : nullptr;
}

// A missing or null field gives an empty string, so chunks that bring only a role can be appended
// without a special case.
std::string deltaText(const json& piece, const char* field) {
  const json* delta = firstDelta(piece);
  if (!delta) return {};
  const auto text = delta->find(field);
  return text != delta->end() && text->is_string() ? text->get<std::string>() : std::string();
}

std::string streamedText(const json& piece) { return deltaText(piece, "content"); }

/// The streamed chunks as the one answer a non-streamed call gets: the
/// contents (and any refusal) joined, the last finish reason; an error chunk as it is.
json joinedAnswer(const std::vector<json>& pieces) {
  std::string content, refusal;
  json finish = nullptr;
  for (const auto& piece : pieces) {
    if (piece.contains("error")) return piece;
    content += deltaText(piece, "content");
    refusal += deltaText(piece, "refusal");
    const auto choices = piece.find("choices");
    if (choices != piece.end() && choices->is_array() && !choices->empty() && (*choices)[0].is_object()) {
      const auto reason = (*choices)[0].find("finish_reason");
      // Only strings are taken, so a null reason in a later chunk doesn't erase a "length" seen
      // before it.
      if (reason != (*choices)[0].end() && reason->is_string()) finish = *reason;
    }
  }
  json message = {{"role", "assistant"}, {"content", content}};
  if (!refusal.empty()) message["refusal"] = refusal;
  return {{"choices", json::array({{{"message", message}, {"finish_reason", finish}}})}};
}

/// What a 400 answer says the server could not take, as the error's
/// `param` or its message names it.
struct Refusal {
  std::string param;
  std::string message;
};

Refusal refusalOf(const HttpResponse& response) {
  Refusal refusal;
  const json parsed = json::parse(response.body, nullptr, false);
  if (parsed.is_object()) {
    const auto error = parsed.find("error");
    if (error != parsed.end() && error->is_object()) {
      if (const auto param = error->find("param"); param != error->end() && param->is_string())
        refusal.param = param->get<std::string>();
      if (const auto message = error->find("message"); message != error->end() && message->is_string())
        refusal.message = message->get<std::string>();
    } else if (error != parsed.end() && error->is_string()) {
      // Some servers give the error as a plain string; there is no `param` then, and the message
      // alone has to name the field.
      refusal.message = error->get<std::string>();
    }
  }
  // Without a usable message the start of the raw body stands in, so a plain-text refusal can
  // still name a parameter.
  if (refusal.message.empty()) refusal.message = response.body.substr(0, 4096);
  return refusal;
}

class OpenAiClient : public ModelClient {
 public:
  // url_ and failures_ both read settings_, so it must stay declared ahead of them.
  explicit OpenAiClient(OpenAiSettings settings)
      : settings_(std::move(settings)), url_(chatCompletionsUrl(settings_.baseUrl)), failures_(openAiVoice(settings_)) {}

  std::string complete(const ModelRequest& request) override {
    json body = {
        {"model", settings_.model},
        {"messages",
         json::array({{{"role", "system"}, {"content", request.instructions}},
                      {{"role", "user"}, {"content", request.content}}})},
        {"max_tokens", request.answerTokens},
        {"temperature", 0},
        {"stream", true},
        {"response_format", {{"type", "json_object"}}},
    };
    // Taken before the loop, so each try passes on the time the whole call had, not what a retry
    // has left.
    const auto waited = secondsUntil(request.deadline);
    // Each refused parameter is adjusted once, so this asks at most four times.
    for (;;) {
      HttpResponse response = send(body, request, waited);
      if (response.status == 200 && AnswerStream::isStreamed(response.body))
        response.body = joinedAnswer(AnswerStream::piecesOf(response.body)).dump(-1, ' ', false, json::error_handler_t::replace);
      if (response.status == 200) return answerOf(response, request);
      // Another try is made only after the body changed; the same body would just be refused
      // again. The loop relies on status() not returning.
      if (response.status != 400 || !adjustForRefusal(body, refusalOf(response))) failures_.status(response);
    }
  }

 private:
  HttpResponse send(const json& body, const ModelRequest& request, std::chrono::seconds waited) const {
    HttpRequest http;
    http.method = HttpMethod::Post;
    http.url = url_;
    // Invalid UTF-8 in the change is replaced here, where the default handler would throw.
    http.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    http.deadline = request.deadline;
    if (!settings_.apiKey.empty()) {
      http.headers.emplace_back("Authorization", "Bearer " + settings_.apiKey);
      // Must be set along with the header: the transport uses it to refuse plain http to other
      // hosts and to mask the key in error texts. Without a key neither is set, which suits a
      // local server that asks for none.
      http.credential = settings_.apiKey;
    }
    http.stop = request.stop;
    // A new stream for each try keeps bytes of a refused reply out of the next one.
    AnswerStream stream(streamedText, request.activity);
    http.onBody = [&stream](std::string_view bytes) { stream.feed(bytes); };
    return failures_.send(http, settings_.baseUrl, waited);
  }

  /// Older llama.cpp builds refuse JSON mode; reasoning models refuse
  /// max_tokens (they take max_completion_tokens) and any temperature but
  /// their default. False when the refusal names nothing left to adjust.
  static bool adjustForRefusal(json& body, const Refusal& refusal) {
    const auto names = [&](std::string_view field) {
      return refusal.param == field || mentions(refusal.message, field);
    };
    // Each branch requires the key it then erases, which is what ends the retry loop. One
    // parameter is adjusted per round, so a message naming two takes two rounds. "json_object"
    // counts too, since a server may complain about the value without naming the field.
    if (body.contains("response_format") && (names("response_format") || mentions(refusal.message, "json_object"))) {
      body.erase("response_format");
      return true;
    }
    // The message must also name the replacement: "max_tokens is too large" is about the value,
    // and renaming the field would not help. The limit itself moves over unchanged.
    if (body.contains("max_tokens") && names("max_tokens") && mentions(refusal.message, "max_completion_tokens")) {
      body["max_completion_tokens"] = body["max_tokens"];
      body.erase("max_tokens");
      return true;
    }
    if (body.contains("temperature") && names("temperature")) {
      body.erase("temperature");
      return true;
    }
    return false;
  }

  std::string answerOf(const HttpResponse& response, const ModelRequest& request) const {
    const json parsed = json::parse(response.body, nullptr, false);
    if (!parsed.is_object()) failures_.badAnswer("the body is not a JSON object");
    // A stream starts with status 200, so a failure midway shows up only here, as the error chunk
    // that joinedAnswer() passed through.
    if (parsed.contains("error"))
      failures_.fail(failures_.voice().name + " reported an error: \"" + apiErrorMessage(response.body, settings_.apiKey) +
                     "\"");
    const auto choices = parsed.find("choices");
    if (choices == parsed.end() || !choices->is_array() || choices->empty() || !(*choices)[0].is_object())
      failures_.badAnswer("no choices");
    const json& choice = (*choices)[0];
    const auto message = choice.find("message");
    if (message == choice.end() || !message->is_object()) failures_.badAnswer("no message in the first choice");
    // Checked ahead of the content, which may be null in a refusal and would then be reported as
    // missing.
    const auto refusal = message->find("refusal");
    if (refusal != message->end() && refusal->is_string() && !refusal->get<std::string>().empty())
      failures_.fail("The model behind the OpenAI-compatible server declined the review: \"" +
                     cleanForSentence(refusal->get<std::string>()) + "\"");
    const auto content = message->find("content");
    if (content == message->end() || !content->is_string()) failures_.badAnswer("no message content");
    std::string text = content->get<std::string>();
    const auto finish = choice.find("finish_reason");
    // A missing or null reason counts as a finished answer.
    const bool stoppedAtLimit = finish != choice.end() && finish->is_string() && *finish == "length";
    return failures_.checkedText(std::move(text), stoppedAtLimit, request.answerTokens, "an empty message");
  }

  OpenAiSettings settings_;
  std::string url_;
  ApiFailures failures_;
};

}  // namespace

std::unique_ptr<ModelClient> makeOpenAiClient(const OpenAiSettings& settings) {
  return std::make_unique<OpenAiClient>(settings);
}

Availability openAiAvailability(const OpenAiSettings& settings) {
  if (settings.baseUrl.empty() || settings.model.empty()) return {false, "not configured"};
  if (settings.apiKey.empty() && !isLoopbackUrl(settings.baseUrl)) return {false, "no API key"};
  // A key is sent over plain http only to this machine: every call would fail.
  if (!settings.apiKey.empty() && !isLoopbackUrl(settings.baseUrl) && !settings.baseUrl.starts_with("https://"))
    return {false, "needs an https address"};
  return {true, ""};
}

std::string chatCompletionsUrl(std::string baseUrl) {
  while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
  if (baseUrl.ends_with("/chat/completions")) return baseUrl;
  if (baseUrl.ends_with("/v1")) return baseUrl + "/chat/completions";
  return baseUrl + "/v1/chat/completions";
}

}  // namespace kestrelwood::providers
