#pragma once
// Typed access to the fields of a command's `message`. A field of the wrong
// type throws MalformedMessage, whose text names the field; the command
// parsers turn it into a refusal.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrelwood {

class MalformedMessage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Missing or null: nullopt. Present with another type: MalformedMessage.
std::optional<std::string> optionalString(const nlohmann::json& object, std::string_view field);
std::optional<bool> optionalBool(const nlohmann::json& object, std::string_view field);
std::optional<std::uint32_t> optionalU32(const nlohmann::json& object, std::string_view field);

/// Missing, null or another type: MalformedMessage.
std::string requiredString(const nlohmann::json& object, std::string_view field);
std::uint32_t requiredU32(const nlohmann::json& object, std::string_view field);

}  // namespace kestrelwood
