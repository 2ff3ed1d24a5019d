/*
 * Turns one model request into a streamed POST to Ollama's chat endpoint and the stream back into
 * a single checked answer, and separately probes whether a server is up and has the wanted model.
 * The client's call feeds arriving bytes to an AnswerStream for progress, then folds the collected
 * lines into the shape of a non-streamed reply, so one reader serves both forms. Errors leave
 * through the ApiFailures member, worded once at construction. Between calls the client holds only
 * its settings, URL and that wording; the probe builds its own request and turns transport
 * failures into a return value.
 */
#include "service/providers/model_api/ollama_api.hpp"

#include <nlohmann/json.hpp>

#include "service/providers/model_api/answer_stream.hpp"
#include "service/providers/model_api/api_failure.hpp"
#include "service/providers/model_api/http_client.hpp"
#include "service/providers/model/prompt_plan.hpp"

namespace kestrelwood::providers {
namespace {

using nlohmann::json;

constexpr std::chrono::seconds kProbeTime{2};

std::string withoutTrailingSlashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string withTag(std::string_view name) {
  // A tag follows the last ':' after the last '/' ("host:5000/team/model" has none).
  const auto slash = name.rfind('/');
  // In "host:5000/team/model" the colon (4) comes before the last slash (14), so it belongs to a
  // port and ":latest" is added; in "team/model:7b" the colon (10) follows the slash (4) and the
  // name is kept.
  const auto colon = name.rfind(':');
  const bool tagged = colon != std::string_view::npos && (slash == std::string_view::npos || colon > slash);
  return tagged ? std::string(name) : std::string(name) + ":latest";
}

ApiVoice ollamaVoice() {
  ApiVoice voice;
  voice.name = "Ollama";
  voice.addressSetting = "ollama.url";
  voice.modelSetting = "ollama.model";
  voice.refused = "Ollama is not running";
  voice.refusedAdvice = "start it with `ollama serve`";
  return voice;
}

bool mentions(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

/// The text one streamed line adds: its message's content.
std::string streamedText(const json& piece) {
  // find() on a JSON value that is not an object gives end(), so an odd line adds no text instead
  // of throwing.
  const auto message = piece.find("message");
  if (message == piece.end() || !message->is_object()) return {};
  const auto content = message->find("content");
  return content != message->end() && content->is_string() ? content->get<std::string>() : std::string();
}

/// The streamed lines as the one answer a non-streamed call gets: the
/// contents joined, the last line's counts and reason; an error line as it is.
json joinedAnswer(const std::vector<json>& pieces) {
  json joined = json::object();
  std::string content;
  for (const auto& piece : pieces) {
    // An error can follow lines that already carried text; that text is dropped, and answerOf()
    // then reports the error.
    if (piece.contains("error")) return piece;
    content += streamedText(piece);
    // Later lines overwrite earlier ones. A field that no line carries stays absent, which the
    // readers below take as unknown.
    for (const char* field : {"done_reason", "prompt_eval_count", "eval_count"})
      if (piece.contains(field)) joined[field] = piece[field];
  }
  joined["message"] = {{"role", "assistant"}, {"content", content}};
  return joined;
}

class OllamaClient : public ModelClient {
 public:
  // url_ is built from settings_ after the move into it, so settings_ must stay declared before
  // url_.
  explicit OllamaClient(OllamaSettings settings)
      : settings_(std::move(settings)), url_(withoutTrailingSlashes(settings_.url)), failures_(ollamaVoice()) {}

  std::string complete(const ModelRequest& request) override {
    const json body = {
        {"model", settings_.model},
        {"messages",
         json::array({{{"role", "system"}, {"content", request.instructions}},
                      {{"role", "user"}, {"content", request.content}}})},
        {"stream", true},
        {"format", "json"},
        {"options",
         {{"num_ctx", settings_.contextTokens}, {"num_predict", request.answerTokens}, {"temperature", 0}}},
    };
    HttpRequest http;
    http.method = HttpMethod::Post;
    http.url = url_ + "/api/chat";
    // Text that is not valid UTF-8 goes out with replacement characters; the default handler would
    // throw on it.
    http.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    http.deadline = request.deadline;
    // Ollama runs here or on the local network: a slow connect means it is not there.
    http.connectTimeout = std::chrono::seconds(5);
    http.stop = request.stop;
    // The callback holds a reference to `stream`, so `stream` must outlive the send.
    AnswerStream stream(streamedText, request.activity);
    http.onBody = [&stream](std::string_view bytes) { stream.feed(bytes); };

    HttpResponse response = failures_.send(http, url_, secondsUntil(request.deadline));
    // The status is judged first, so an error body reaches failWithStatus() as the server sent it.
    if (response.status != 200) failWithStatus(response);
    if (AnswerStream::isStreamed(response.body))
      response.body = joinedAnswer(AnswerStream::piecesOf(response.body)).dump(-1, ' ', false, json::error_handler_t::replace);
    return answerOf(response, request);
  }

 private:
  [[noreturn]] void failWithStatus(const HttpResponse& response) const {
    const std::string message = apiErrorMessage(response.body, "");
    // A 404 alone could also mean a wrong path, so the advice to pull the model needs the message
    // to mention one.
    if (response.status == 404 && mentions(message, "model"))
      failures_.fail("Ollama has no model " + settings_.model + ": pull it with `ollama pull " + settings_.model +
                     "`, or set ollama.model to one that `ollama list` shows.");
    if (mentions(message, "context length")) failPromptCut(message);
    failures_.status(response);
  }

  [[noreturn]] void failPromptCut(const std::string& detail) const {
    failures_.fail("The change did not fit in Ollama's context of " + std::to_string(settings_.contextTokens) +
                   " tokens (" + detail + "): raise ollama.context_tokens in the settings file, or lower token_budget.");
  }

  std::string answerOf(const HttpResponse& response, const ModelRequest& request) const {
    // With exceptions off, malformed text parses to a discarded value, which fails the is_object()
    // test.
    const json parsed = json::parse(response.body, nullptr, false);
    if (!parsed.is_object()) failures_.badAnswer("the body is not a JSON object");
    if (const auto error = parsed.find("error"); error != parsed.end())
      failures_.fail("Ollama failed: " + apiErrorMessage(response.body, "") + ".");
    const auto message = parsed.find("message");
    if (message == parsed.end() || !message->is_object() || !message->contains("content") ||
        !(*message)["content"].is_string())
      failures_.badAnswer("no message content");
    std::string content = (*message)["content"].get<std::string>();

    // A cut prompt can still yield a well-formed answer, so this must run before the text is
    // accepted.
    checkPromptNotCut(parsed, request);
    return failures_.checkedText(std::move(content), parsed.value("done_reason", std::string()) == "length",
                                 request.answerTokens, "an empty message");
  }

  /// Ollama keeps only what fits in num_ctx and says nothing; the count of
  /// prompt tokens it evaluated tells. It counts the whole prompt, cached
  /// part included, so a much smaller count than the estimate means a cut.
  void checkPromptNotCut(const json& parsed, const ModelRequest& request) const {
    const auto count = parsed.find("prompt_eval_count");
    if (count == parsed.end() || !count->is_number_integer()) return;  // older servers leave it out at times
    const auto evaluated = count->get<long long>();
    // Zero tells nothing about the prompt, and a negative count would turn into a huge value in
    // the unsigned casts below.
    if (evaluated <= 0) return;
    const auto estimate = estimateTokens(request.instructions) + estimateTokens(request.content);
    // With a context of 8192 and an estimate of 6000, a count of 8192 is `filled` and 2900 is
    // `shrunk` (5800 < 6000), while 3000 passes. The factor of two leaves room for a rough
    // estimate.
    const bool filled = static_cast<std::size_t>(evaluated) >= settings_.contextTokens;
    const bool shrunk = static_cast<std::size_t>(evaluated) * 2 < estimate;
    if (filled || shrunk)
      failPromptCut("it read " + std::to_string(evaluated) + " tokens of about " + std::to_string(estimate));
  }

  OllamaSettings settings_;
  std::string url_;
  ApiFailures failures_;
};

}  // namespace

std::unique_ptr<ModelClient> makeOllamaClient(const OllamaSettings& settings) {
  return std::make_unique<OllamaClient>(settings);
}

Availability ollamaAvailability(const OllamaSettings& settings) {
  HttpRequest http;
  http.url = withoutTrailingSlashes(settings.url) + "/api/tags";
  http.deadline = std::chrono::steady_clock::now() + kProbeTime;
  http.connectTimeout = kProbeTime;
  http.responseLimit = 4u << 20;
  HttpResponse response;
  try {
    response = sendHttp(http);
  } catch (const TransportError&) {
    // A refused connection, an unresolved name and a timeout all end here.
    return {false, "not running"};
  }
  const json parsed = json::parse(response.body, nullptr, false);
  // The condition below tests left to right, so `models` is dereferenced only once it is known to
  // point at an element.
  const auto models = parsed.is_object() ? parsed.find("models") : parsed.end();
  if (response.status != 200 || !parsed.is_object() || models == parsed.end() || !models->is_array())
    return {false, "not answering as Ollama"};
  for (const auto& model : *models) {
    if (!model.is_object()) continue;
    for (const char* field : {"name", "model"}) {
      const auto name = model.find(field);
      if (name != model.end() && name->is_string() && isSameOllamaModel(settings.model, name->get<std::string>()))
        return {true, ""};
    }
  }
  return {false, "model " + settings.model + " not pulled"};
}

// "llama3" matches "llama3:latest" but not "llama3:8b". Without the empty check, an unset name
// would become ":latest" and match an empty listed one.
bool isSameOllamaModel(std::string_view wanted, std::string_view listed) {
  return !wanted.empty() && withTag(wanted) == withTag(listed);
}

}  // namespace kestrelwood::providers
