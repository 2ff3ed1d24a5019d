#pragma once
// The sentences a model API's failures become: each names the API, says
// what went wrong and what the user can do, may quote the API's own error
// message (trimmed, control characters removed) and never holds the key.
// Every sentence is thrown as review::ReviewError(ProviderFailure).
// Thread: immutable after construction; shared freely.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "service/providers/model_api/http_client.hpp"

namespace kestrelwood::providers {

struct ApiVoice {
  std::string name;            // the sentence's subject: "Ollama", "The Anthropic API"
  std::string addressSetting;  // "anthropic.base_url"
  std::string modelSetting;    // "anthropic.model"
  std::string keyHint;         // where the key is set; empty for an API without keys
  std::string refused;         // the first words when nothing accepts the connection: "Ollama is not running"
  std::string refusedAdvice;   // what to do then: "start it with `ollama serve`"
  std::string key;             // masked out of every sentence
};

class ApiFailures {
 public:
  explicit ApiFailures(ApiVoice voice) : voice_(std::move(voice)) {}

  const ApiVoice& voice() const { return voice_; }

  /// Throws `sentence`, with the key masked out of it.
  [[noreturn]] void fail(const std::string& sentence) const;
  /// No complete answer arrived from `url`; `waited` is the time the call had.
  [[noreturn]] void transport(const TransportError& error, std::string_view url, std::chrono::seconds waited) const;
  /// An answer whose status is not 200.
  [[noreturn]] void status(const HttpResponse& response) const;
  /// A 200 answer that is not JSON or not of the API's shape; `what` says
  /// which ("no message content").
  [[noreturn]] void badAnswer(std::string_view what) const;
  /// An answer that stopped at the token limit before its JSON was complete.
  [[noreturn]] void answerCut(std::size_t answerTokens) const;

  /// Sends `request`; a call that gets no complete answer from `url` fails
  /// with its sentence (`waited`: the time the call had). Any status comes back.
  HttpResponse send(const HttpRequest& request, std::string_view url, std::chrono::seconds waited) const;
  /// The model's text from a 200 answer: fails when the answer stopped at
  /// the token limit with its JSON still open, or holds only blanks (`empty`
  /// says what was empty: "an empty message").
  std::string checkedText(std::string text, bool stoppedAtLimit, std::size_t answerTokens, std::string_view empty) const;

 private:
  ApiVoice voice_;
};

/// The API's own error message in an error body, cleaned for a sentence:
/// `{"error": "..."}`, `{"error": {"message": "..."}}` or `{"message": "..."}`;
/// empty when the body holds none. `key` is masked out before the cut.
std::string apiErrorMessage(std::string_view body, std::string_view key);

/// `text` on one line: control characters turned to spaces, runs of spaces
/// joined, trimmed, cut to at most `limit` bytes at a character boundary.
std::string cleanForSentence(std::string_view text, std::size_t limit = 300);

/// The seconds from now until `deadline`, rounded up, at least one.
std::chrono::seconds secondsUntil(std::chrono::steady_clock::time_point deadline);

}  // namespace kestrelwood::providers
