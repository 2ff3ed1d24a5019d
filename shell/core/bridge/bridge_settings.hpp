#pragma once
#include <string>

#include "shell/core/bridge/bridge_key.hpp"
#include "shell/core/config/link_rules.hpp"
#include "shell/core/hosting/page_origin.hpp"

namespace kestrelwood {

/// What the bridge and its services are configured with.
struct BridgeSettings {
  std::string productName = "Kestrelwood";
  std::string version = "0.1.0";
  std::string pageOrigin = std::string(kPageOrigin);
  LinkOpeningRules linkRules;
  /// Production draws it with BridgeKey::generate(); tests inject a fixed one.
  BridgeKey key;
  /// The start-up script before the key is filled in; empty: the one
  /// compiled into the executable.
  std::string startupScriptTemplate;
};

}  // namespace kestrelwood
