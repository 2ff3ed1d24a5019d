/*
 * Fills the shell's configuration record from constants in the code. Fields not assigned here keep
 * the defaults of their structs, among them the security settings: no content security policy and
 * no remote domains for the bridge.
 */
#include "shell/core/config/shell_config.hpp"

#include "shell/core/config/startup_error.hpp"

namespace kestrelwood {

namespace {

WindowSpec mainWindow() {
  WindowSpec w;
  w.label = "main";
  w.entry = AppEntry{"index.html"};
  w.title = "Kestrelwood - AI Code Review";
  w.width = 1200;
  w.height = 800;
  // Everything else keeps the WindowSpec defaults: no position (the window
  // layer centres it), no size limits, all buttons, visible and focused.
  return w;
}

}  // namespace

ShellConfig makeShellConfig() {
  ShellConfig c;
  c.product = {"Kestrelwood", "0.1.0"};
  c.windows = {mainWindow()};

  constexpr std::string_view kDevelopmentAddress = "http://localhost:5173/";
  // Yields host localhost, port 5173 and path "/". A failed parse stops start-up even though the
  // address is unused at run time.
  auto devUrl = parseUrl(kDevelopmentAddress);
  if (!devUrl) throw StartupError("the development address is not a URL: " + std::string(kDevelopmentAddress));
  c.development.developmentUrl = *devUrl;
  c.development.distDir = "../dist";
  c.development.globalScriptApi = false;

  // The same names parseNativeCommand compares against; adding one here alone does not make a
  // module callable.
  c.nativeServices.modules = {"App", "Fs", "Window", "Shell", "Event", "Dialog", "Notification"};
  c.nativeServices.fsAllowedPatterns = {"**"};
  c.nativeServices.linkOpening = true;

  c.packaging.active = true;
  c.packaging.identifier = "com.kestrelwood.app";
  c.packaging.icons = {"icons/icon.png",     "icons/icon-128.png", "icons/icon-256.png",
                       "icons/icon-512.png", "icons/icon.icns",    "icons/icon.ico"};
  return c;
}

}  // namespace kestrelwood
