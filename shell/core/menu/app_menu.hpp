#pragma once
// The menu bar as data. The platform layer draws it; the core never sees a
// native menu. Standard items are identified by their role and carry the
// title, action and key equivalent that the role gives them.
#include <string>
#include <string_view>
#include <vector>

namespace kestrelwood {

enum class MenuRole {
  About,
  Services,
  Hide,
  HideOthers,
  ShowAll,
  Quit,
  CloseWindow,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  ToggleFullScreen,
  Minimize,
  Zoom,
};

/// A key equivalent: modifiers plus one key, in the Command/Option/Control
/// vocabulary of the menu model. The platform maps them to its own keys.
struct KeyEquivalent {
  bool command = false;
  bool option = false;
  bool control = false;
  bool shift = false;
  char key = 0;  // lower-case letter; 0 means "no key equivalent"
  bool operator==(const KeyEquivalent&) const = default;
};

struct MenuItem {
  bool separator = false;
  MenuRole role = MenuRole::About;  // meaningful unless `separator`
  std::string title;
  std::string action;        // the selector sent to the responder chain, e.g. "terminate:"
  KeyEquivalent keyEquivalent;
};

struct Submenu {
  std::string title;
  bool enabled = true;
  std::vector<MenuItem> items;
};

struct AppMenu {
  std::vector<Submenu> submenus;
};

/// The standard menu bar: the product submenu, File, Edit, View, Window.
/// "About " uses `productName`; "Hide " and "Quit " use the name the system
/// reports for the running process, trimmed.
AppMenu makeDefaultMenu(std::string_view productName);

/// Same, with the running application's name given (for tests and platforms
/// that know it better).
AppMenu makeDefaultMenu(std::string_view productName, std::string_view runningAppName);

}  // namespace kestrelwood
