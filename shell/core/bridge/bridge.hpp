#pragma once
// The page-to-shell bridge: turns one posted request text into at most one
// answer script, evaluated in the page on the main thread.
//
// handleBridgeMessage runs on the main thread: parse → key → origin → module
// routing; the command itself runs as its own task on a background worker,
// and its answer is handed back to the main thread.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/core/bridge/bridge_settings.hpp"
#include "shell/core/bridge/main_thread_gate.hpp"
#include "shell/core/services/event_registry.hpp"
#include "shell/core/services/fs_scope.hpp"
#include "shell/platform/platform.hpp"

namespace kestrelwood {

class Bridge {
 public:
  /// `platform`, `scope` and `errorLog` must outlive the bridge. Throws
  /// StartupError when the start-up script has no key placeholder.
  Bridge(BridgeSettings settings, platform::Platform& platform, FsScope& scope, std::ostream& errorLog);
  /// Waits for running commands to end (a command waiting for a dialog ends
  /// without an answer); no answer is delivered afterwards.
  ~Bridge();

  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  /// Main thread: the window whose page the answers go to.
  void attachWindow(platform::Window& window);

  /// Main thread: one request text posted by the page, and the address of the
  /// document that posted it.
  void handleBridgeMessage(std::string_view text, std::string_view documentUrl);

  /// Main thread: files or folders dropped on the window join the file-system
  /// scope (a folder with its direct entries only).
  void handleFilesDropped(const std::vector<std::string>& paths);

  /// The start-up script with this run's key filled in.
  const std::string& startupScript() const { return startupScript_; }

 private:
  void answer(std::uint32_t callbackId, const nlohmann::json& value);

  BridgeSettings settings_;
  std::string startupScript_;
  MainThreadGate gate_;
  FsScope& scope_;
  EventRegistry events_;
  std::ostream& errorLog_;
};

}  // namespace kestrelwood
