#pragma once
// What a native command may use while it runs on a bridge worker.
#include "shell/core/bridge/bridge_settings.hpp"
#include "shell/core/bridge/main_thread_gate.hpp"
#include "shell/core/services/event_registry.hpp"
#include "shell/core/services/fs_scope.hpp"

namespace kestrelwood {

struct ServiceEnv {
  const BridgeSettings& settings;
  MainThreadGate gate;  // the platform and the window, on the main thread only
  FsScope& scope;
  EventRegistry& events;
};

}  // namespace kestrelwood
