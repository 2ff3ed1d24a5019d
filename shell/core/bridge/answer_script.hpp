#pragma once
// The scripts the shell evaluates in the page. Every value is JSON-encoded
// and then made safe for any script context, so no value can end the script
// or run as code.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrelwood {

/// `value` as a JavaScript expression: JSON.parse applied to a string literal
/// holding the value's JSON text, with invalid UTF-8 replaced by U+FFFD and
/// "<", ">", U+2028 and U+2029 written as \u escapes.
std::string scriptLiteral(const nlohmann::json& value);

/// Calls window["_" + id](value) when that property is a function, else
/// writes a console warning naming the id (the page was reloaded meanwhile).
std::string answerScript(std::uint32_t callbackId, const nlohmann::json& value);

/// Writes `message` as an error on the page's console.
std::string consoleErrorScript(std::string_view message);

}  // namespace kestrelwood
