// The desktop for GTK 4: one GtkApplication, its event loop, and the
// operations that have no window of their own (posting to the main thread,
// opening links).
#include <gio/gio.h>

#include <iostream>

#include "shell/platform/gtk/gtk_backend.hpp"

namespace kestrelwood::platform {
namespace gtk {
namespace {

class GtkPlatform final : public Platform {
 public:
  explicit GtkPlatform(const std::string& applicationId) {
    // The program name becomes the window's class on X11, which is how a
    // desktop matches the window to its desktop entry (and so its icon).
    if (g_get_prgname() == nullptr && g_application_id_is_valid(applicationId.c_str())) {
      g_set_prgname(applicationId.c_str());
    }
    if (!gtk_init_check()) throw PlatformError("cannot open a display (gtk_init_check failed)");
    // NON_UNIQUE: every start is its own instance; nothing is shared over D-Bus.
    app_ = GObjectPtr<GtkApplication>::adopt(gtk_application_new(
        g_application_id_is_valid(applicationId.c_str()) ? applicationId.c_str() : nullptr,
        G_APPLICATION_NON_UNIQUE));
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(app_.get()), nullptr, &error)) {
      std::string message = error ? error->message : "unknown error";
      g_clear_error(&error);
      throw PlatformError("cannot register the application: " + message);
    }
    // The window exists before the loop runs; activation has nothing to add.
    g_signal_connect(app_.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer) {}), nullptr);
  }

  Window& createWindow(const WindowAttributes& window, const AppMenu& menu, WebViewAttributes webView) override {
    if (window_) throw PlatformError("the shell has one window only");
    window_ = std::make_unique<GtkShellWindow>(app_.get(), window, menu, std::move(webView));
    return *window_;
  }

  int run() override {
    // Closing the last window releases the application and ends the loop with 0.
    int status = g_application_run(G_APPLICATION(app_.get()), 0, nullptr);
    return status;
  }

  void postToMain(std::function<void()> task) override {
    auto* heap = new std::function<void()>(std::move(task));
    // Always queued, also when called on the main thread: callers may hold
    // locks that the task takes again.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        heap, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  void showOpenDialog(const OpenDialogRequest& request,
                      std::function<void(std::optional<std::vector<std::string>>)> done) override {
    runOpenDialog(window_ ? window_->gtkWindow() : nullptr, request, std::move(done));
  }

  void showSaveDialog(const SaveDialogRequest& request, std::function<void(std::optional<std::string>)> done) override {
    runSaveDialog(window_ ? window_->gtkWindow() : nullptr, request, std::move(done));
  }

  void showMessageDialog(const MessageDialogRequest& request, std::function<void(int)> done) override {
    runMessageDialog(window_ ? window_->gtkWindow() : nullptr, request, std::move(done));
  }

  bool openUri(const std::string& uri) override {
    // The desktop's default handler gets the address as one argument; no shell is involved.
    GError* error = nullptr;
    gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    if (!ok) {
      std::cerr << "kestrelwood: cannot open link: " << (error ? error->message : "unknown error") << '\n';
      g_clear_error(&error);
    }
    return ok;
  }

 private:
  GObjectPtr<GtkApplication> app_;
  std::unique_ptr<GtkShellWindow> window_;
};

}  // namespace
}  // namespace gtk

std::unique_ptr<Platform> createPlatform(const std::string& applicationId) {
  return std::make_unique<gtk::GtkPlatform>(applicationId);
}

}  // namespace kestrelwood::platform
