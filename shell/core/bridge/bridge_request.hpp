#pragma once
// One request as posted by the page's bridge function.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace kestrelwood {

struct BridgeRequest {
  std::string cmd;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  /// The key field when it is a string; nullopt when missing or not a string.
  std::optional<std::string> key;
  /// The whole request object, for the module, `message` and other fields.
  nlohmann::json fields;
};

struct BridgeParseFailure {
  std::string reason;  // says what is wrong, never quotes the text
};

/// The largest request text the bridge reads. Larger texts are refused before
/// parsing: a parsed JSON value takes several times its text's size, and no
/// command of the page needs more.
inline constexpr std::size_t kMaxBridgeRequestBytes = 4 * 1024 * 1024;

/// Parses `text` as a JSON object with a string `cmd` and unsigned 32-bit
/// integer `callback` and `error`. Refuses texts over kMaxBridgeRequestBytes
/// and texts nested more than 256 levels deep. Never throws.
std::variant<BridgeRequest, BridgeParseFailure> parseBridgeRequest(std::string_view text) noexcept;

}  // namespace kestrelwood
