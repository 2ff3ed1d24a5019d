#include "shell/core/bridge/answer_script.hpp"

#include "shell/core/text/utf8.hpp"

namespace kestrelwood {

std::string scriptLiteral(const nlohmann::json& value) {
  // The value's JSON text travels as a string literal handed to JSON.parse
  // rather than as an object literal: in an object literal a "__proto__" key
  // sets the object's prototype instead of creating a property, so the page
  // would not receive the value that was sent.
  const std::string json = value.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
  // `json` is valid UTF-8 now; as a JSON string it is also a valid script
  // string literal. "<" and ">" are written as \u escapes so no "</script>"
  // or "<!--" can appear; U+2028 and U+2029 are line terminators in older
  // script grammars.
  const std::string quoted = nlohmann::json(json).dump(-1, ' ', /*ensure_ascii=*/false);
  std::string out = "JSON.parse(";
  out.reserve(quoted.size() + 32);
  for (size_t i = 0; i < quoted.size(); ++i) {
    const char c = quoted[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '\xE2' && i + 2 < quoted.size() && quoted[i + 1] == '\x80' &&
               (quoted[i + 2] == '\xA8' || quoted[i + 2] == '\xA9')) {
      out += quoted[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  out += ")";
  return out;
}

std::string answerScript(std::uint32_t callbackId, const nlohmann::json& value) {
  const std::string name = "_" + std::to_string(callbackId);
  return "(function(){var f=window[\"" + name + "\"];if(typeof f===\"function\"){f(" + scriptLiteral(value) +
         ");}else{console.warn(\"Kestrelwood: no callback " + name +
         " for a native answer; the page was probably reloaded.\");}})();";
}

std::string consoleErrorScript(std::string_view message) {
  return "console.error(" + scriptLiteral(toValidUtf8(message)) + ");";
}

}  // namespace kestrelwood
