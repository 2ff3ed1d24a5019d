#pragma once
// One call to a language model: the instructions and the (already masked)
// change go in, the model's answer text comes out. Each AI provider is a
// client (a command-line tool or an HTTP API) plus a sign-in probe; the
// prompt, the budget and the reading of the answer are shared.
#include <chrono>
#include <functional>
#include <stop_token>
#include <string>

namespace kestrelwood::providers {

using Clock = std::chrono::steady_clock;

struct ModelRequest {
  std::string instructions;  // the task and the answer format (a system prompt where the API has one)
  std::string content;       // the change, file by file; secrets already masked
  Clock::time_point deadline;  // the call must have returned (or failed) by then
  std::size_t answerTokens = 8192;  // the most the answer may take, for APIs that need a cap
  /// Called while the model works, with a few words of what it is doing
  /// ("Thinking", "Writing the answer, 1,200 characters"), at least every
  /// few seconds where the tool or API streams; may be empty.
  std::function<void(const std::string& detail)> activity = {};
  /// Once requested, the call ends (process group killed, connection
  /// closed) within a second and throws review::cancelled().
  std::stop_token stop = {};
};

/// Thread: `complete` may run on several request threads at once.
class ModelClient {
 public:
  virtual ~ModelClient() = default;
  /// The model's answer text, never empty. Throws
  /// review::ReviewError(ErrorKind::ProviderFailure, sentence) on any
  /// failure: a sentence the user can act on, never holding a key.
  virtual std::string complete(const ModelRequest& request) = 0;
};

/// Whether a provider can run now, and why not.
struct Availability {
  bool available = false;
  std::string reason;  // when not available, a few words: "not installed", "not signed in"
};

}  // namespace kestrelwood::providers
