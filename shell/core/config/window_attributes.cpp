#include "shell/core/config/window_attributes.hpp"

namespace kestrelwood {

platform::WindowAttributes deriveWindowAttributes(const WindowSpec& spec) {
  platform::WindowAttributes a;
  a.title = spec.title;
  a.width = spec.width;
  a.height = spec.height;
  if (spec.x && spec.y) a.position = std::pair{*spec.x, *spec.y};
  if (spec.minWidth && spec.minHeight) a.minSize = std::pair{*spec.minWidth, *spec.minHeight};
  if (spec.maxWidth && spec.maxHeight) a.maxSize = std::pair{*spec.maxWidth, *spec.maxHeight};
  a.center = spec.center;
  a.visible = spec.visible;
  a.focus = spec.focus;
  a.resizable = spec.resizable;
  a.maximizable = spec.maximizable;
  a.minimizable = spec.minimizable;
  a.closable = spec.closable;
  a.fullscreen = spec.fullscreen;
  a.maximized = spec.maximized;
  a.decorations = spec.decorations;
  a.alwaysOnTop = spec.alwaysOnTop;
  a.contentProtected = spec.contentProtected;
  a.theme = spec.theme;
  a.titleBarStyle = spec.titleBarStyle;
  a.hiddenTitle = spec.hiddenTitle;
  a.tabbingIdentifier = spec.tabbingIdentifier;
  return a;
}

}  // namespace kestrelwood
