#include "shell/core/bridge/answer_script.hpp"

#include "shell/core/text/utf8.hpp"

namespace kestrelwood {

std::string scriptLiteral(const nlohmann::json& value) {
  const std::string json = value.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
  // "<" and ">" only occur inside strings in JSON text, so the \u escapes
  // keep it valid JSON while no "</script>" or "<!--" can appear. U+2028 and
  // U+2029 are line terminators in older script grammars.
  std::string out;
  out.reserve(json.size() + 16);
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
               (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out.push_back(c);
    }
  }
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
