/*
 * Builds the menu bar as plain values, one submenu after another. Small helpers fill in single
 * entries, and the two makeDefaultMenu overloads differ only in where the running application's
 * name comes from. The product name and the process name are kept apart, since they can differ.
 */
#include "shell/core/menu/app_menu.hpp"

#include "shell/core/menu/running_app_name.hpp"

namespace kestrelwood {

namespace {

// "Hide " + name with white space trimmed from both ends: the bare word when
// the system reports no name.
std::string trimmed(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kSpace);
  // Both positions are inclusive, hence the plus one: in "Hide " they are 0 and 3, giving four
  // characters.
  return std::string(s.substr(first, last - first + 1));
}

// Leaving out the last argument gives a key of 0, so the entry has no shortcut.
MenuItem item(MenuRole role, std::string title, std::string action, KeyEquivalent key = {}) {
  MenuItem m;
  m.role = role;
  m.title = std::move(title);
  m.action = std::move(action);
  m.keyEquivalent = key;
  return m;
}

// The role keeps its default of About here, so test the separator flag before reading it.
MenuItem separator() {
  MenuItem m;
  m.separator = true;
  return m;
}

KeyEquivalent cmd(char key) { return {.command = true, .key = key}; }

}  // namespace

AppMenu makeDefaultMenu(std::string_view productName) {
  // The name returned is a temporary that lives until the call ends, and the other overload copies
  // it into its own string.
  return makeDefaultMenu(productName, runningApplicationName());
}

AppMenu makeDefaultMenu(std::string_view productName, std::string_view runningAppName) {
  const std::string product(productName);
  const std::string running(runningAppName);
  AppMenu menu;

  // Modifiers are named in the order KeyEquivalent declares them, as designated initializers
  // require. Services is the one named entry with an empty action.
  menu.submenus.push_back({product, true,
                           {
                               item(MenuRole::About, "About " + product, "orderFrontStandardAboutPanel:"),
                               separator(),
                               item(MenuRole::Services, "Services", ""),
                               separator(),
                               item(MenuRole::Hide, trimmed("Hide " + running), "hide:", cmd('h')),
                               item(MenuRole::HideOthers, "Hide Others", "hideOtherApplications:",
                                    {.command = true, .option = true, .key = 'h'}),
                               item(MenuRole::ShowAll, "Show All", "unhideAllApplications:"),
                               separator(),
                               item(MenuRole::Quit, trimmed("Quit " + running), "terminate:", cmd('q')),
                           }});
  menu.submenus.push_back({"File", true, {item(MenuRole::CloseWindow, "Close Window", "performClose:", cmd('w'))}});
  // Redo shares the letter z with Undo and differs by the shift flag alone; the key itself stays
  // lower-case.
  menu.submenus.push_back({"Edit",
                           true,
                           {
                               item(MenuRole::Undo, "Undo", "undo:", cmd('z')),
                               item(MenuRole::Redo, "Redo", "redo:", {.command = true, .shift = true, .key = 'z'}),
                               separator(),
                               item(MenuRole::Cut, "Cut", "cut:", cmd('x')),
                               item(MenuRole::Copy, "Copy", "copy:", cmd('c')),
                               item(MenuRole::Paste, "Paste", "paste:", cmd('v')),
                               item(MenuRole::SelectAll, "Select All", "selectAll:", cmd('a')),
                           }});
  menu.submenus.push_back({"View",
                           true,
                           {item(MenuRole::ToggleFullScreen, "Toggle Full Screen", "toggleFullScreen:",
                                 {.command = true, .control = true, .key = 'f'})}});
  // Close Window appears here and under File with the same action and shortcut, so change both
  // together.
  menu.submenus.push_back({"Window",
                           true,
                           {
                               item(MenuRole::Minimize, "Minimize", "performMiniaturize:", cmd('m')),
                               item(MenuRole::Zoom, "Zoom", "performZoom:"),
                               separator(),
                               item(MenuRole::CloseWindow, "Close Window", "performClose:", cmd('w')),
                           }});
  return menu;
}

}  // namespace kestrelwood
