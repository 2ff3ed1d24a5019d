/*
 * Copies a window's configured settings field by field into the structure the platform layer
 * takes, joining paired coordinates on the way; it keeps no state and checks no values.
 */
#include "shell/core/config/window_attributes.hpp"

namespace kestrelwood {

platform::WindowAttributes deriveWindowAttributes(const WindowSpec& windowSpec) {
  platform::WindowAttributes a;
  a.title = windowSpec.title;
  a.width = windowSpec.width;
  a.height = windowSpec.height;
  // The pair is built from both dereferenced optionals, so one alone cannot be used: with x at 100
  // and y absent, position keeps its default. The two size limits follow the same pattern.
  if (windowSpec.x && windowSpec.y) a.position = std::pair{*windowSpec.x, *windowSpec.y};
  if (windowSpec.minWidth && windowSpec.minHeight) a.minSize = std::pair{*windowSpec.minWidth, *windowSpec.minHeight};
  if (windowSpec.maxWidth && windowSpec.maxHeight) a.maxSize = std::pair{*windowSpec.maxWidth, *windowSpec.maxHeight};
  a.center = windowSpec.center;
  a.visible = windowSpec.visible;
  a.focus = windowSpec.focus;
  a.resizable = windowSpec.resizable;
  a.maximizable = windowSpec.maximizable;
  a.minimizable = windowSpec.minimizable;
  a.closable = windowSpec.closable;
  a.fullscreen = windowSpec.fullscreen;
  a.maximized = windowSpec.maximized;
  a.decorations = windowSpec.decorations;
  a.alwaysOnTop = windowSpec.alwaysOnTop;
  a.contentProtected = windowSpec.contentProtected;
  a.theme = windowSpec.theme;
  a.titleBarStyle = windowSpec.titleBarStyle;
  a.hiddenTitle = windowSpec.hiddenTitle;
  a.tabbingIdentifier = windowSpec.tabbingIdentifier;
  return a;
}

}  // namespace kestrelwood
