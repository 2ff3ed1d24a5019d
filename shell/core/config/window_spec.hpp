#pragma once
// One window as configured at build time. Sizes and positions are logical
// pixels; an absent optional imposes nothing.
#include <optional>
#include <string>
#include <variant>

#include "shell/core/config/url.hpp"
#include "shell/platform/platform.hpp"

namespace kestrelwood {

/// A path inside the application, served from the page store.
struct AppEntry {
  std::string path;
  bool operator==(const AppEntry&) const = default;
};
/// An external address the window would open instead.
struct ExternalEntry {
  Url url;
  bool operator==(const ExternalEntry&) const = default;
};

struct WindowSpec {
  std::string label;
  std::variant<AppEntry, ExternalEntry> entry = AppEntry{"index.html"};
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> x;
  std::optional<double> y;
  bool center = false;
  std::optional<double> minWidth;
  std::optional<double> minHeight;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  bool focus = true;
  bool decorations = true;
  bool transparent = false;
  bool alwaysOnTop = false;
  bool contentProtected = false;
  std::optional<platform::Theme> theme;
  platform::TitleBarStyle titleBarStyle = platform::TitleBarStyle::Visible;
  bool hiddenTitle = false;
  bool acceptFirstMouse = false;
  std::optional<std::string> tabbingIdentifier;
  std::optional<std::string> userAgent;
  bool fileDropEnabled = true;
};

}  // namespace kestrelwood
