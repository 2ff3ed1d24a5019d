#pragma once
// The GTK 4 + WebKitGTK 6.0 backend of the platform layer. Internal to gtk/.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/platform/gtk/gobject_ptr.hpp"
#include "shell/platform/platform.hpp"

namespace kestrelwood::platform::gtk {

/// The main window: a GtkApplicationWindow holding the menu bar above a WebKitWebView.
class GtkShellWindow final : public Window {
 public:
  GtkShellWindow(GtkApplication* app, const WindowAttributes& window, const AppMenu& menu,
                 WebViewAttributes webView);
  ~GtkShellWindow() override;

  void evaluateScript(const std::string& script) override;
  std::string currentUrl() const override;
  WindowState state() const override;
  std::vector<MonitorInfo> monitors() const override;

  GtkWindow* gtkWindow() const { return window_; }
  WebKitWebView* webView() const { return webView_; }
  const WebViewAttributes& attributes() const { return attributes_; }

 private:
  void createWebView();
  void installDropTarget();

  WebViewAttributes attributes_;
  GtkWindow* window_ = nullptr;    // owned by GTK's window list
  WebKitWebView* webView_ = nullptr;  // owned by the window
  GObjectPtr<WebKitUserContentManager> contentManager_;
};

/// Builds the menu bar widget from the model and registers its actions and
/// accelerators on `app` and `window`.
GtkWidget* buildMenuBar(GtkApplication* app, GtkShellWindow& window, const AppMenu& menu);

/// The folder/file pickers and the alert, modal to `parent`.
void runOpenDialog(GtkWindow* parent, const OpenDialogRequest& request,
                   std::function<void(std::optional<std::vector<std::string>>)> done);
void runSaveDialog(GtkWindow* parent, const SaveDialogRequest& request,
                   std::function<void(std::optional<std::string>)> done);
void runMessageDialog(GtkWindow* parent, const MessageDialogRequest& request, std::function<void(int)> done);

}  // namespace kestrelwood::platform::gtk
