// Draws the menu bar model as a GTK popover menu bar and binds each role to
// an action. Command maps to Ctrl and Option to Alt; full screen takes F11.
// Items with no meaning on this desktop (Services, Hide Others, Show All)
// stay in the model but are not drawn.
#include <optional>
#include <string>

#include "shell/platform/gtk/gtk_backend.hpp"

namespace kestrelwood::platform::gtk {
namespace {

struct RoleBinding {
  const char* action;  // detailed action name; nullptr: not drawn here
  bool bindAccel;      // false: the web view handles the keys itself; the menu only shows them
};

// The part after "app." or "win." must equal a name registered in buildMenuBar, or the menu item
// stays disabled. "window.close" is the exception: GtkWindow provides that action itself.
RoleBinding bindingFor(MenuRole role) {
  switch (role) {
    case MenuRole::About: return {"app.about", true};
    case MenuRole::Hide: return {"win.hide", true};
    case MenuRole::Quit: return {"app.quit", true};
    case MenuRole::CloseWindow: return {"window.close", true};
    case MenuRole::Undo: return {"win.undo", false};
    case MenuRole::Redo: return {"win.redo", false};
    case MenuRole::Cut: return {"win.cut", false};
    case MenuRole::Copy: return {"win.copy", false};
    case MenuRole::Paste: return {"win.paste", false};
    case MenuRole::SelectAll: return {"win.select-all", false};
    case MenuRole::ToggleFullScreen: return {"win.toggle-fullscreen", true};
    case MenuRole::Minimize: return {"win.minimize", true};
    case MenuRole::Zoom: return {"win.zoom", true};
    // Listed by name instead of under a default label, so that compiler switch warnings can point
    // out a role that has no case.
    case MenuRole::Services:
    case MenuRole::HideOthers:
    case MenuRole::ShowAll: return {nullptr, false};
  }
  return {nullptr, false};
}

// Builds the accelerator in GTK's notation: Command and Shift with z give "<Control><Shift>z".
// Control and Command together still add a single "<Control>". Without a key there is no
// accelerator.
std::optional<std::string> accelFor(const MenuItem& item) {
  // Tested first, so the model's own key for full screen is ignored.
  if (item.role == MenuRole::ToggleFullScreen) return std::string("F11");
  const KeyEquivalent& key = item.keyEquivalent;
  if (key.key == 0) return std::nullopt;
  std::string accel;
  if (key.control || key.command) accel += "<Control>";
  if (key.option) accel += "<Alt>";
  if (key.shift) accel += "<Shift>";
  accel += key.key;
  return accel;
}

// The handler receives the window as a bare pointer, so the window object must outlive the
// action's use. Its GtkWindow must also exist already, since the action is stored there. The
// action map keeps its own reference, which allows the local one to be dropped.
void addWindowAction(GtkShellWindow& window, const char* name, GCallback callback) {
  GSimpleAction* action = g_simple_action_new(name, nullptr);
  g_signal_connect(action, "activate", callback, &window);
  g_action_map_add_action(G_ACTION_MAP(window.gtkWindow()), G_ACTION(action));
  g_object_unref(action);
}

// Unlike window actions, these take their data from the caller, since quitting needs the
// application and the About box needs more than the window.
void addAppAction(GtkApplication* app, const char* name, GCallback callback, gpointer data) {
  GSimpleAction* action = g_simple_action_new(name, nullptr);
  g_signal_connect(action, "activate", callback, data);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
  g_object_unref(action);
}


// Generates one activate handler per editing command. Each passes its command to the web view,
// which applies it to whatever is focused or selected in the page.
#define EDITING_ACTION(fn, command)                                                \
  void fn(GSimpleAction*, GVariant*, gpointer data) {                              \
    auto* w = static_cast<GtkShellWindow*>(data);                                   \
    webkit_web_view_execute_editing_command(w->webView(), command);                \
  }
EDITING_ACTION(onUndo, WEBKIT_EDITING_COMMAND_UNDO)
EDITING_ACTION(onRedo, WEBKIT_EDITING_COMMAND_REDO)
EDITING_ACTION(onCut, WEBKIT_EDITING_COMMAND_CUT)
EDITING_ACTION(onCopy, WEBKIT_EDITING_COMMAND_COPY)
EDITING_ACTION(onPaste, WEBKIT_EDITING_COMMAND_PASTE)
EDITING_ACTION(onSelectAll, WEBKIT_EDITING_COMMAND_SELECT_ALL)
#undef EDITING_ACTION

void onToggleFullscreen(GSimpleAction*, GVariant*, gpointer data) {
  GtkWindow* w = static_cast<GtkShellWindow*>(data)->gtkWindow();
  // Asks the window for its present state instead of keeping a flag, so the toggle stays right
  // when the window manager has changed it.
  if (gtk_window_is_fullscreen(w)) gtk_window_unfullscreen(w);
  else gtk_window_fullscreen(w);
}

void onMinimize(GSimpleAction*, GVariant*, gpointer data) {
  gtk_window_minimize(static_cast<GtkShellWindow*>(data)->gtkWindow());
}

void onZoom(GSimpleAction*, GVariant*, gpointer data) {
  GtkWindow* w = static_cast<GtkShellWindow*>(data)->gtkWindow();
  if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
  else gtk_window_maximize(w);
}

// Makes g_application_run return, which ends the event loop.
void onQuit(GSimpleAction*, GVariant*, gpointer data) { g_application_quit(G_APPLICATION(data)); }

// The title is copied, so the About handler does not depend on the menu model after the bar is
// built.
struct AboutData {
  GtkShellWindow* window;
  std::string productName;
};

void onAbout(GSimpleAction*, GVariant*, gpointer data) {
  auto* about = static_cast<AboutData*>(data);
  // The arguments are property names and values in pairs, ended by nullptr. The joined title is a
  // temporary that lives until the call returns.
  gtk_show_about_dialog(about->window->gtkWindow(), "program-name", about->productName.c_str(), "title",
                        ("About " + about->productName).c_str(), nullptr);
}

}  // namespace

// Registers the actions first, then turns the model into nested GMenus: the bar holds submenus, a
// submenu holds sections, and a section holds entries. Entries refer to actions by name only.
GtkWidget* buildMenuBar(GtkApplication* app, GtkShellWindow& window, const AppMenu& menu) {
  addWindowAction(window, "undo", G_CALLBACK(onUndo));
  addWindowAction(window, "redo", G_CALLBACK(onRedo));
  addWindowAction(window, "cut", G_CALLBACK(onCut));
  addWindowAction(window, "copy", G_CALLBACK(onCopy));
  addWindowAction(window, "paste", G_CALLBACK(onPaste));
  addWindowAction(window, "select-all", G_CALLBACK(onSelectAll));
  addWindowAction(window, "toggle-fullscreen", G_CALLBACK(onToggleFullscreen));
  addWindowAction(window, "minimize", G_CALLBACK(onMinimize));
  // Hiding shares the minimize handler, so the window can still be brought back from the desktop.
  addWindowAction(window, "hide", G_CALLBACK(onMinimize));
  addWindowAction(window, "zoom", G_CALLBACK(onZoom));
  addAppAction(app, "quit", G_CALLBACK(onQuit), app);

  // The About item names the product: the first submenu's title.
  std::string productName = menu.submenus.empty() ? std::string() : menu.submenus.front().title;
  auto* about = new AboutData{&window, productName};
  GSimpleAction* aboutAction = g_simple_action_new("about", nullptr);
  // The signal connection owns the data: the destroy callback deletes it when the handler is
  // disconnected or the action goes away.
  g_signal_connect_data(aboutAction, "activate", G_CALLBACK(onAbout), about,
                        +[](gpointer data, GClosure*) { delete static_cast<AboutData*>(data); }, GConnectFlags{});
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(aboutAction));
  g_object_unref(aboutAction);

  GMenu* bar = g_menu_new();
  for (const Submenu& submenu : menu.submenus) {
    GMenu* items = g_menu_new();
    GMenu* section = g_menu_new();
    for (const MenuItem& item : submenu.items) {
      if (item.separator) {
        // A separator closes a section only if something was drawn in it. For About, separator,
        // Services, separator, Quit, the second separator finds an empty section and keeps using
        // it, so the result is two sections and no blank one between them.
        if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) {
          g_menu_append_section(items, nullptr, G_MENU_MODEL(section));
          g_object_unref(section);
          section = g_menu_new();
        }
        continue;
      }
      RoleBinding binding = bindingFor(item.role);
      if (!binding.action) continue;
      GMenuItem* entry = g_menu_item_new(item.title.c_str(), binding.action);
      if (auto accel = accelFor(item)) {
        // This attribute only displays the shortcut. Roles whose keys the web view handles stop
        // here, so the application does not take those keys from the page.
        g_menu_item_set_attribute(entry, "accel", "s", accel->c_str());
        if (binding.bindAccel) {
          // GTK expects a list ended by nullptr. Each call replaces the accelerators the action
          // had, so if two items share a role, the later one wins.
          const char* accels[] = {accel->c_str(), nullptr};
          gtk_application_set_accels_for_action(app, binding.action, accels);
        }
      }
      g_menu_append_item(section, entry);
      g_object_unref(entry);
    }
    // The last group has no separator after it, so it is added here, again only if it holds an
    // entry.
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) g_menu_append_section(items, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
    // Appended even when none of its items were drawn, so each submenu in the model keeps its
    // title in the bar.
    g_menu_append_submenu(bar, submenu.title.c_str(), G_MENU_MODEL(items));
    g_object_unref(items);
  }
  GtkWidget* widget = gtk_popover_menu_bar_new_from_model(G_MENU_MODEL(bar));
  // The widget holds its own reference to the model, and each menu holds those nested in it, so
  // the local references can go.
  g_object_unref(bar);
  return widget;
}

}  // namespace kestrelwood::platform::gtk
