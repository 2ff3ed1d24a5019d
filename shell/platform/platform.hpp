#pragma once
// The platform layer: the only part of the shell that talks to a GUI toolkit.
// The portable core calls these interfaces and nothing else of the desktop;
// one backend per OS implements them (gtk/ here), chosen once in CMake.
//
// Threads: every member is called on the main thread unless it says
// "any thread". Callbacks handed in are also run on the main thread.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/menu/app_menu.hpp"

namespace kestrelwood::platform {

/// A failure of the platform itself (no display, no window, no web view).
class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };

/// What the native window is created from. Sizes are logical pixels; an
/// absent optional imposes nothing.
struct WindowAttributes {
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<std::pair<double, double>> position;
  std::optional<std::pair<double, double>> minSize;
  std::optional<std::pair<double, double>> maxSize;
  bool center = false;
  bool visible = true;
  bool focus = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool decorations = true;
  bool alwaysOnTop = false;
  bool contentProtected = false;
  std::optional<Theme> theme;
  TitleBarStyle titleBarStyle = TitleBarStyle::Visible;
  bool hiddenTitle = false;
  std::optional<std::string> tabbingIdentifier;
};

/// One answer to a request under the page scheme.
struct SchemeResponse {
  int status = 200;
  std::string contentType;
  std::vector<std::pair<std::string, std::string>> headers;  // sent as given, nothing added
  std::string body;
};

/// What the web view shows and how it reaches the core.
struct WebViewAttributes {
  std::string scheme;       // the page scheme, e.g. "kestrelwood"
  std::string pageOrigin;   // scheme "://" host, no port, no path
  std::string entryUrl;     // the first address the view opens
  std::optional<std::string> userAgent;
  bool fileDropEnabled = true;
  bool acceptFirstMouse = false;
  // Placed into the main frame of every document before its own scripts run.
  std::string startupScript;

  // Answers every request under `scheme`.
  std::function<SchemeResponse(const std::string& url)> servePage;
  // One text posted to the bridge channel by the main frame, with the address
  // of the document the view showed when it arrived.
  std::function<void(const std::string& text, const std::string& documentUrl)> onBridgeMessage;
  // Files or folders dropped on the window (absolute paths).
  std::function<void(const std::vector<std::string>& paths)> onFilesDropped;
};

/// Read-only facts about the window, for the Window module's queries.
struct WindowState {
  int x = 0, y = 0;
  int width = 0, height = 0;  // inner size, logical pixels
  double scaleFactor = 1.0;
  bool fullscreen = false, maximized = false, minimized = false, focused = false;
  bool visible = true, decorated = true, resizable = true;
  std::string title;
  std::string theme;  // "light" or "dark"
};

struct MonitorInfo {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
  double scaleFactor = 1.0;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct OpenDialogRequest {
  std::optional<std::string> title;
  std::optional<std::string> defaultPath;
  bool directory = false;
  bool multiple = false;
  std::vector<FileFilter> filters;
};

struct SaveDialogRequest {
  std::optional<std::string> title;
  std::optional<std::string> defaultPath;
  std::vector<FileFilter> filters;
};

enum class MessageKind { Info, Warning, Error };

struct MessageDialogRequest {
  std::string title;
  std::string message;
  MessageKind kind = MessageKind::Info;
  std::vector<std::string> buttons;  // first is the default ("OK")
};

/// The window and its web view.
class Window {
 public:
  virtual ~Window() = default;
  /// Runs `script` in the main frame's page world; the result is ignored.
  virtual void evaluateScript(const std::string& script) = 0;
  /// The address of the document the web view shows now.
  virtual std::string currentUrl() const = 0;
  virtual WindowState state() const = 0;
  virtual std::vector<MonitorInfo> monitors() const = 0;
};

/// The desktop: event loop, window creation, dialogs, default handlers.
class Platform {
 public:
  virtual ~Platform() = default;

  /// Creates the one window with its menu bar and web view. Throws PlatformError.
  virtual Window& createWindow(const WindowAttributes& window, const AppMenu& menu,
                               WebViewAttributes webView) = 0;
  /// Runs the event loop until the last window closes or Quit; returns the exit code.
  virtual int run() = 0;

  /// Any thread: queues `task` to run on the main thread.
  virtual void postToMain(std::function<void()> task) = 0;

  /// Shows the open panel, modal to the window; `done` gets the chosen
  /// absolute paths (no trailing "/"), or nullopt when the user cancels.
  virtual void showOpenDialog(const OpenDialogRequest& request,
                              std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
  /// Shows the save panel; `done` gets the chosen path or nullopt.
  virtual void showSaveDialog(const SaveDialogRequest& request,
                              std::function<void(std::optional<std::string>)> done) = 0;
  /// Shows an application-modal alert; `done` gets the index of the button
  /// that closed it, or -1 when it was dismissed otherwise.
  virtual void showMessageDialog(const MessageDialogRequest& request, std::function<void(int)> done) = 0;

  /// Hands `uri` to the desktop's default handler as one argument, no shell.
  virtual bool openUri(const std::string& uri) = 0;
};

/// Creates the backend chosen at build time. Throws PlatformError when the
/// desktop cannot be reached (for example, no display).
std::unique_ptr<Platform> createPlatform(const std::string& applicationId);

}  // namespace kestrelwood::platform
