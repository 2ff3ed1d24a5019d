// The default menu bar as data.
#include <gtest/gtest.h>

#include "shell/core/menu/app_menu.hpp"
#include "shell/core/menu/running_app_name.hpp"

namespace kestrelwood {
namespace {

// One menu item flattened for comparison, together with the title of the submenu it sits in. In a
// separator row only the submenu and the flag count.
struct Row {
  std::string submenu;
  bool separator;
  MenuRole role;
  std::string title;
  std::string action;
  KeyEquivalent key;
};

KeyEquivalent cmd(char k) { return {.command = true, .key = k}; }
// The role is a filler, because the struct needs some value there; expectRows never compares it
// for separators.
Row sep(const std::string& submenu) { return {submenu, true, MenuRole::About, "", "", {}}; }

// Goes one level deep, in menu order, so the position of each row also checks the order of
// submenus and items. The check inside is an EXPECT because gtest's ASSERT macros need a function
// that returns void.
std::vector<Row> flatten(const AppMenu& menu) {
  std::vector<Row> rows;
  for (const auto& sub : menu.submenus) {
    EXPECT_TRUE(sub.enabled) << sub.title;
    for (const auto& item : sub.items) {
      if (item.separator) rows.push_back(sep(sub.title));
      else rows.push_back({sub.title, false, item.role, item.title, item.action, item.keyEquivalent});
    }
  }
  return rows;
}

void expectRows(const std::vector<Row>& actual, const std::vector<Row>& expected) {
  // Must stop here on a mismatch, since the loop indexes both lists by the expected size. It
  // leaves only this function; the calling test goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i) + " " + expected[i].title);
    EXPECT_EQ(actual[i].submenu, expected[i].submenu);
    EXPECT_EQ(actual[i].separator, expected[i].separator);
    if (expected[i].separator) continue;
    EXPECT_EQ(actual[i].role, expected[i].role);
    EXPECT_EQ(actual[i].title, expected[i].title);
    EXPECT_EQ(actual[i].action, expected[i].action);
    EXPECT_EQ(actual[i].key, expected[i].key);
  }
}

// Only the Hide and Quit titles vary with the running name; the product name is fixed. Close
// Window is expected twice, under File and under Window, with the same key.
std::vector<Row> expectedMenu(const std::string& hide, const std::string& quit) {
  const std::string p = "Kestrelwood";
  return {
      {p, false, MenuRole::About, "About Kestrelwood", "orderFrontStandardAboutPanel:", {}},
      sep(p),
      {p, false, MenuRole::Services, "Services", "", {}},
      sep(p),
      {p, false, MenuRole::Hide, hide, "hide:", cmd('h')},
      {p, false, MenuRole::HideOthers, "Hide Others", "hideOtherApplications:",
       {.command = true, .option = true, .key = 'h'}},
      {p, false, MenuRole::ShowAll, "Show All", "unhideAllApplications:", {}},
      sep(p),
      {p, false, MenuRole::Quit, quit, "terminate:", cmd('q')},
      {"File", false, MenuRole::CloseWindow, "Close Window", "performClose:", cmd('w')},
      {"Edit", false, MenuRole::Undo, "Undo", "undo:", cmd('z')},
      {"Edit", false, MenuRole::Redo, "Redo", "redo:", {.command = true, .shift = true, .key = 'z'}},
      sep("Edit"),
      {"Edit", false, MenuRole::Cut, "Cut", "cut:", cmd('x')},
      {"Edit", false, MenuRole::Copy, "Copy", "copy:", cmd('c')},
      {"Edit", false, MenuRole::Paste, "Paste", "paste:", cmd('v')},
      {"Edit", false, MenuRole::SelectAll, "Select All", "selectAll:", cmd('a')},
      {"View", false, MenuRole::ToggleFullScreen, "Toggle Full Screen", "toggleFullScreen:",
       {.command = true, .control = true, .key = 'f'}},
      {"Window", false, MenuRole::Minimize, "Minimize", "performMiniaturize:", cmd('m')},
      {"Window", false, MenuRole::Zoom, "Zoom", "performZoom:", {}},
      sep("Window"),
      {"Window", false, MenuRole::CloseWindow, "Close Window", "performClose:", cmd('w')},
  };
}

TEST(DefaultMenu, IsTheStandardMenuBarInOrder) {
  // The two names differ in case, so a title built from the wrong one shows up: About must say
  // "Kestrelwood" and Quit "kestrelwood".
  const AppMenu menu = makeDefaultMenu("Kestrelwood", "kestrelwood");
  ASSERT_EQ(menu.submenus.size(), 5u);
  std::vector<std::string> titles;
  for (const auto& sub : menu.submenus) titles.push_back(sub.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Kestrelwood", "File", "Edit", "View", "Window"}));
  expectRows(flatten(menu), expectedMenu("Hide kestrelwood", "Quit kestrelwood"));
}

TEST(DefaultMenu, HideAndQuitUseTheTrimmedRunningNameOrTheBareWord) {
  // Without a name the title is the bare word, with no space left at its end.
  expectRows(flatten(makeDefaultMenu("Kestrelwood", "")), expectedMenu("Hide", "Quit"));
  expectRows(flatten(makeDefaultMenu("Kestrelwood", " \t")), expectedMenu("Hide", "Quit"));
  // Trimming takes the blank and the line break from the end but keeps the blank inside the name.
  expectRows(flatten(makeDefaultMenu("Kestrelwood", "Other App \n")), expectedMenu("Hide Other App", "Quit Other App"));
}

TEST(DefaultMenu, AboutUsesTheProductNameNotTheProcessName) {
  // With no second argument, the name of the running process is expected in Hide and Quit.
  const AppMenu menu = makeDefaultMenu("Kestrelwood");
  EXPECT_EQ(menu.submenus[0].items[0].title, "About Kestrelwood");
  const std::string running = runningApplicationName();
  EXPECT_FALSE(running.empty());  // a test binary always has a name
  // Separators count as items: About 0, separator 1, Services 2, separator 3, Hide 4, Hide Others
  // 5, Show All 6, separator 7, Quit 8. An item added above these shifts both indexes.
  EXPECT_EQ(menu.submenus[0].items[4].title, "Hide " + running);
  EXPECT_EQ(menu.submenus[0].items[8].title, "Quit " + running);
}

}  // namespace
}  // namespace kestrelwood
