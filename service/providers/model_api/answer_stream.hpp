#pragma once
// A model's answer streamed as it is written: Ollama sends one JSON object
// per line, the OpenAI-compatible and Anthropic APIs send server-sent
// events whose data lines are JSON objects. While the bytes arrive, the
// watcher hears how much of the answer has been written; at the end each
// client joins the pieces into the document a non-streamed answer would
// have been, so one reading (and every failure sentence) serves both.
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "service/providers/model/model_client.hpp"

namespace kestrelwood::providers {

/// Thread: one per call, fed from the thread that runs the call.
class AnswerStream {
 public:
  /// `textOf` answers the answer text a piece adds (empty for most
  /// bookkeeping events); `activity` is the request's, may be empty.
  AnswerStream(std::function<std::string(const nlohmann::json& piece)> textOf,
               std::function<void(const std::string& detail)> activity);

  /// Takes the next bytes of the body, in any cut.
  void feed(std::string_view bytes);

  /// Whether `body` is a stream of pieces rather than one JSON document (a
  /// server may answer a streamed request in one piece, an error always is).
  static bool isStreamed(std::string_view body);
  /// The JSON pieces of a whole streamed `body`, in order; lines that are
  /// not JSON objects ("data: [DONE]", event names, comments) are skipped.
  static std::vector<nlohmann::json> piecesOf(std::string_view body);

 private:
  void readLine(std::string_view line);

  std::function<std::string(const nlohmann::json&)> textOf_;
  std::function<void(const std::string&)> activity_;
  std::string partialLine_;
  std::size_t characters_ = 0;
  Clock::time_point lastTold_{};
};

}  // namespace kestrelwood::providers
