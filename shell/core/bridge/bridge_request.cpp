/*
 * Turns the raw text of a page request into a BridgeRequest, or into a failure that holds a
 * reason. parseBridgeRequest runs its checks from cheap to costly: the length, a linear scan for
 * nesting depth, the JSON parse, and then the single fields. The parse reports bad JSON as a
 * discarded value instead of throwing, and the one JSON value it yields ends up whole in the
 * request.
 */
#include "shell/core/bridge/bridge_request.hpp"

#include <limits>

#include "shell/core/bridge/bridge_protocol.hpp"

namespace kestrelwood {

namespace {

// The JSON parser recurses per nesting level; refuse deep texts before
// parsing so a hostile request cannot exhaust the stack.
constexpr int kMaxNesting = 256;

// Counts open brackets in one pass without validating the text: 256 levels pass, the 257th returns
// false. Unmatched closers can push the depth below zero; rejecting such text is left to the
// parser.
bool nestingWithinLimit(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped character, so an escaped quote does not end the string and brackets
      // after it stay uncounted.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > kMaxNesting) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// Accepts 0 to 4294967295; 4294967296, -1 and the floating-point 1.0 all give nullopt.
std::optional<std::uint32_t> asU32(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(v);
  } else if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    if (v >= 0 && v <= static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
      return static_cast<std::uint32_t>(v);
  }
  return std::nullopt;
}

}  // namespace

std::variant<BridgeRequest, BridgeParseFailure> parseBridgeRequest(std::string_view text) noexcept {
  try {
    if (text.size() > kMaxBridgeRequestBytes) return BridgeParseFailure{"the request is larger than 4 MiB"};
    if (!nestingWithinLimit(text)) return BridgeParseFailure{"the request is nested too deeply"};
    nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return BridgeParseFailure{"the request is not JSON"};
    if (!value.is_object()) return BridgeParseFailure{"the request is not a JSON object"};

    BridgeRequest request;
    const auto cmd = value.find("cmd");
    if (cmd == value.end() || !cmd->is_string()) return BridgeParseFailure{"`cmd` is missing or not a string"};
    request.cmd = cmd->get<std::string>();

    const auto callback = value.find("callback");
    const auto error = value.find("error");
    std::optional<std::uint32_t> callbackId = callback == value.end() ? std::nullopt : asU32(*callback);
    std::optional<std::uint32_t> errorId = error == value.end() ? std::nullopt : asU32(*error);
    if (!callbackId || !errorId)
      return BridgeParseFailure{"`callback` and `error` must be unsigned 32-bit integers"};
    request.callback = *callbackId;
    request.error = *errorId;

    if (const auto key = value.find(kKeyField); key != value.end() && key->is_string())
      request.key = key->get<std::string>();
    // Moved last, because the iterators above point into value.
    request.fields = std::move(value);
    return request;
  } catch (...) {
    return BridgeParseFailure{"the request could not be read"};
  }
}

}  // namespace kestrelwood
