/*
 * Finds the script compiled in under the key "startup" and puts the bridge key into a script
 * template as a JSON string literal.
 */
#include "shell/core/bridge/startup_script.hpp"

#include <nlohmann/json.hpp>

#include "shell/core/bridge/bridge_protocol.hpp"
#include "shell/core/config/startup_error.hpp"
#include "shell/core/hosting/embedded_file.hpp"

namespace kestrelwood {

std::string_view embeddedStartupScriptTemplate() {
  for (const auto& file : generated::kShellScripts) {
    if (file.key == "startup")
      return {reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()};
  }
  throw StartupError("the start-up script is not compiled into the executable");
}

std::string fillStartupScript(std::string_view scriptTemplate, const BridgeKey& key) {
  const auto at = scriptTemplate.find(kKeyPlaceholderLiteral);
  // The second search starts just past the first hit, so no placeholder and two placeholders both
  // end in StartupError.
  if (at == std::string_view::npos ||
      scriptTemplate.find(kKeyPlaceholderLiteral, at + kKeyPlaceholderLiteral.size()) != std::string_view::npos) {
    throw StartupError("the start-up script must hold the key placeholder exactly once");
  }
  std::string script(scriptTemplate.substr(0, at));
  // dump adds the quotes and any escapes itself: a key text of ab is written as "ab".
  script += nlohmann::json(key.text()).dump();
  script += scriptTemplate.substr(at + kKeyPlaceholderLiteral.size());
  return script;
}

}  // namespace kestrelwood
