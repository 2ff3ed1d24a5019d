#pragma once
#include <string>
#include <string_view>

#include "shell/core/bridge/bridge_key.hpp"

namespace kestrelwood {

/// The start-up script compiled into the executable (without the key).
std::string_view embeddedStartupScriptTemplate();

/// `scriptTemplate` with its one quoted key placeholder replaced by the key
/// as a JSON string. Throws StartupError when the placeholder does not occur
/// exactly once.
std::string fillStartupScript(std::string_view scriptTemplate, const BridgeKey& key);

}  // namespace kestrelwood
