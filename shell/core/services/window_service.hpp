#pragma once
// The Window module: queries of the one window's state. Every operation that
// changes a window, and creating one, is refused.
//
//   innerPosition / outerPosition        → { x, y }
//   innerSize / outerSize                → { width, height }
//   scaleFactor                          → number
//   isFullscreen, isMaximized, isMinimized, isFocused, isDecorated,
//   isResizable, isVisible               → bool
//   title                                → string
//   theme                                → "light" | "dark"
//   currentMonitor / primaryMonitor      → monitor | null
//   availableMonitors                    → [monitor]
// where monitor is { name, position: {x, y}, size: {width, height}, scaleFactor }.
// An optional `label` must name the one window, "main".
#include <string>

#include <nlohmann/json.hpp>

#include "shell/core/bridge/command_result.hpp"
#include "shell/core/services/service_env.hpp"

namespace kestrelwood {

struct WindowCommand {
  std::string query;  // one of the names above
};

Parsed<WindowCommand> parseWindowCommand(const std::string& name, const nlohmann::json& message);
CommandResult runWindowCommand(const WindowCommand& command, ServiceEnv& env);

}  // namespace kestrelwood
