/*
 * Reads typed fields out of a JSON message object. The optional readers look a field up through
 * present, which folds a missing field and a null one into the same nullptr, and turn that into
 * nullopt. The required readers build on the optional ones and throw instead. A value of the wrong
 * type throws in both kinds.
 */
#include "shell/core/bridge/message_fields.hpp"

#include <limits>

namespace kestrelwood {

namespace {

const nlohmann::json* present(const nlohmann::json& object, std::string_view field) {
  // A non-object counts as having no fields, so optional readers return nullopt for it and
  // required ones throw.
  if (!object.is_object()) return nullptr;
  const auto it = object.find(field);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

[[noreturn]] void wrongType(std::string_view field, std::string_view type) {
  throw MalformedMessage("`" + std::string(field) + "` must be " + std::string(type) + ".");
}

}  // namespace

std::optional<std::string> optionalString(const nlohmann::json& object, std::string_view field) {
  const auto* value = present(object, field);
  if (!value) return std::nullopt;
  if (!value->is_string()) wrongType(field, "a string");
  return value->get<std::string>();
}

std::optional<bool> optionalBool(const nlohmann::json& object, std::string_view field) {
  const auto* value = present(object, field);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) wrongType(field, "a boolean");
  return value->get<bool>();
}

std::optional<std::uint32_t> optionalU32(const nlohmann::json& object, std::string_view field) {
  const auto* value = present(object, field);
  if (!value) return std::nullopt;
  // Only values stored as unsigned pass: a parsed 7 does, while -1, 7.0 and 4294967296 reach
  // wrongType.
  if (value->is_number_unsigned() && value->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max())
    return static_cast<std::uint32_t>(value->get<std::uint64_t>());
  wrongType(field, "an unsigned 32-bit integer");
}

std::string requiredString(const nlohmann::json& object, std::string_view field) {
  auto value = optionalString(object, field);
  if (!value) wrongType(field, "a string");
  return *value;
}

std::uint32_t requiredU32(const nlohmann::json& object, std::string_view field) {
  auto value = optionalU32(object, field);
  if (!value) wrongType(field, "an unsigned 32-bit integer");
  return *value;
}

}  // namespace kestrelwood
