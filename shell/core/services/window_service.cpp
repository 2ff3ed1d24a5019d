/*
 * Answers the page's read-only questions about the window in two steps. Parsing checks the name
 * against a fixed list and the label against "main". Running then copies the window's state and
 * monitor list through the gate in one call, and picks the answer out of that copy by comparing
 * names. The two steps share the list of names: the chain of comparisons has no error branch, so
 * it relies on the parser having turned away unknown names.
 */
#include "shell/core/services/window_service.hpp"

#include <array>
#include <optional>

#include "shell/core/bridge/message_fields.hpp"
#include "shell/core/bridge/refusal_texts.hpp"

namespace kestrelwood {

namespace {

// A name added here also needs its own branch in runWindowCommand. Without one it falls through to
// the last return and is answered with the first monitor.
constexpr std::array<std::string_view, 17> kQueries = {
    "innerPosition", "outerPosition", "innerSize",   "outerSize",  "scaleFactor",    "isFullscreen",
    "isMaximized",   "isMinimized",   "isFocused",   "isDecorated", "isResizable",   "isVisible",
    "title",         "theme",         "currentMonitor", "primaryMonitor", "availableMonitors"};

// Holds values, not the window pointer, so nothing outside the gate callback touches the window.
struct Snapshot {
  platform::WindowState state;
  std::vector<platform::MonitorInfo> monitors;
};

nlohmann::json monitorJson(const platform::MonitorInfo& m) {
  return {{"name", m.name},
          {"position", {{"x", m.x}, {"y", m.y}}},
          {"size", {{"width", m.width}, {"height", m.height}}},
          {"scaleFactor", m.scaleFactor}};
}

}  // namespace

// The name is tested before the label, so an unknown query gets the general refusal whatever its
// label says. A missing label is accepted.
Parsed<WindowCommand> parseWindowCommand(const std::string& name, const nlohmann::json& message) {
  bool known = false;
  for (auto query : kQueries) known = known || query == name;
  if (!known) return CommandRefusal{std::string(refusal::kRefusedCommand)};
  try {
    if (auto label = optionalString(message, "label"); label && *label != "main")
      return CommandRefusal{"There is no window labelled so."};
  } catch (const MalformedMessage& e) {
    return CommandRefusal{"Invalid " + name + " message: " + e.what()};
  }
  return WindowCommand{name};
}

CommandResult runWindowCommand(const WindowCommand& command, ServiceEnv& env) {
  using Answer = std::optional<Snapshot>;
  Answer snapshot = env.gate.call<Answer>(
      [](platform::Platform&, platform::Window* window, std::function<void(Answer)> done) {
        // A null window becomes an empty optional, which is reported below as a failure.
        if (!window) return done(std::nullopt);
        done(Snapshot{window->state(), window->monitors()});
      });
  if (!snapshot) return CommandResult::failure("The window is not open.");
  const auto& s = snapshot->state;
  const std::string& q = command.query;
  // The state carries one position and one size, so the inner and outer queries give the same
  // answer.
  if (q == "innerPosition" || q == "outerPosition") return CommandResult::success({{"x", s.x}, {"y", s.y}});
  if (q == "innerSize" || q == "outerSize")
    return CommandResult::success({{"width", s.width}, {"height", s.height}});
  if (q == "scaleFactor") return CommandResult::success(s.scaleFactor);
  if (q == "isFullscreen") return CommandResult::success(s.fullscreen);
  if (q == "isMaximized") return CommandResult::success(s.maximized);
  if (q == "isMinimized") return CommandResult::success(s.minimized);
  if (q == "isFocused") return CommandResult::success(s.focused);
  if (q == "isDecorated") return CommandResult::success(s.decorated);
  if (q == "isResizable") return CommandResult::success(s.resizable);
  if (q == "isVisible") return CommandResult::success(s.visible);
  if (q == "title") return CommandResult::success(s.title);
  if (q == "theme") return CommandResult::success(s.theme);
  const auto& monitors = snapshot->monitors;
  // Must stay ahead of the empty check below: with no monitors this query answers an empty array,
  // while the other two answer null.
  if (q == "availableMonitors") {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& m : monitors) list.push_back(monitorJson(m));
    return CommandResult::success(list);
  }
  if (monitors.empty()) return CommandResult::success(nullptr);
  if (q == "currentMonitor") {
    // The monitor holding the window's centre.
    const int cx = s.x + s.width / 2, cy = s.y + s.height / 2;
    // The right and bottom edges are exclusive, so a centre on the border of two adjoining
    // monitors matches one. With x = 1800 and width = 400 the centre is 2000, which lies in a
    // monitor spanning 1920 to 3839. A centre outside every monitor falls through to the first
    // one.
    for (const auto& m : monitors)
      if (cx >= m.x && cx < m.x + m.width && cy >= m.y && cy < m.y + m.height)
        return CommandResult::success(monitorJson(m));
  }
  // The primary monitor is the first one the platform lists.
  return CommandResult::success(monitorJson(monitors.front()));
}

}  // namespace kestrelwood
