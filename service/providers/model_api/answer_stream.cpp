/*
 * Splits a streamed model answer into JSON pieces, in two separate passes. While bytes arrive,
 * feed cuts them into lines and readLine counts the answer's characters for the watcher. Once the
 * whole body is held, isStreamed tells a stream from a single document and piecesOf parses the
 * lines again. Both passes go through pieceOfLine, so they accept the same lines.
 */
#include "service/providers/model_api/answer_stream.hpp"

namespace kestrelwood::providers {
namespace {

using nlohmann::json;

/// How often the watcher hears of the answer's growth.
constexpr auto kActivityInterval = std::chrono::milliseconds(500);

/// The JSON object a line carries: the line itself (JSON lines) or what
/// follows "data:" (server-sent events); null for anything else.
json pieceOfLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.starts_with("data:")) line.remove_prefix(5);
  else if (line.starts_with("event:") || line.starts_with(":")) return nullptr;
  // Parsing without exceptions turns text such as "[DONE]" into a discarded value, which is not an
  // object and so becomes null below.
  json piece = json::parse(line, nullptr, false);
  return piece.is_object() ? piece : json(nullptr);
}

/// 1200 as "1,200".
std::string withThousands(std::size_t count) {
  std::string digits = std::to_string(count);
  // Working from the right keeps the remaining positions valid: 1234567 gets a comma at 4, then at
  // 1, giving "1,234,567". Up to three digits start at 0 or below and stay unchanged.
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

/// Characters, not bytes: what a reader would count.
std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx; leaving them out counts a two-byte "é" once.
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace

AnswerStream::AnswerStream(std::function<std::string(const json&)> textOf, std::function<void(const std::string&)> activity)
    : textOf_(std::move(textOf)), activity_(std::move(activity)) {}

void AnswerStream::feed(std::string_view bytes) {
  partialLine_.append(bytes);
  std::size_t start = 0;
  for (auto end = partialLine_.find('\n'); end != std::string::npos; end = partialLine_.find('\n', start)) {
    readLine(std::string_view(partialLine_).substr(start, end - start));
    start = end + 1;
  }
  // Only finished lines are dropped; a tail without its newline waits for the next bytes.
  partialLine_.erase(0, start);
}

void AnswerStream::readLine(std::string_view line) {
  const json piece = pieceOfLine(line);
  if (piece.is_null()) return;
  characters_ += characterCount(textOf_(piece));
  const auto now = Clock::now();
  // Growth within the interval has already been added to the count, so the next report includes
  // it.
  if (!activity_ || characters_ == 0 || now - lastTold_ < kActivityInterval) return;
  lastTold_ = now;
  activity_("Writing the answer, " + withThousands(characters_) + (characters_ == 1 ? " character" : " characters"));
}

bool AnswerStream::isStreamed(std::string_view body) {
  // A body that parses as a whole counts as one document, even when it is a single JSON line.
  return !json::accept(body) && !piecesOf(body).empty();
}

std::vector<json> AnswerStream::piecesOf(std::string_view body) {
  std::vector<json> pieces;
  std::size_t start = 0;
  while (start < body.size()) {
    auto end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    if (json piece = pieceOfLine(body.substr(start, end - start)); !piece.is_null()) pieces.push_back(std::move(piece));
    start = end + 1;
  }
  return pieces;
}

}  // namespace kestrelwood::providers
