#pragma once
// One request as posted by the page's bridge function.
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

/// Parses `text` as a JSON object with a string `cmd` and unsigned 32-bit
/// integer `callback` and `error`. Never throws.
std::variant<BridgeRequest, BridgeParseFailure> parseBridgeRequest(std::string_view text) noexcept;

}  // namespace kestrelwood
