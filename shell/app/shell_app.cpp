#include "shell/app/shell_app.hpp"

#include <iostream>
#include <utility>
#include <vector>

#include "shell/core/bridge/bridge.hpp"
#include "shell/core/bridge/bridge_key.hpp"
#include "shell/core/bridge/startup_script.hpp"
#include "shell/core/config/startup_error.hpp"
#include "shell/core/config/window_attributes.hpp"
#include "shell/core/config/window_label.hpp"
#include "shell/core/hosting/page_origin.hpp"
#include "shell/core/hosting/serve_page_request.hpp"
#include "shell/core/menu/app_menu.hpp"
#include "shell/core/services/fs_scope.hpp"

namespace kestrelwood {

/// A window queued by the start-up sequence and created once the runtime exists.
struct PendingWindow {
  std::string label;
  platform::WindowAttributes window;
  platform::WebViewAttributes webView;
};

ShellApp::ShellApp(AppContext context, std::unique_ptr<platform::Platform> platform, std::unique_ptr<FsScope> scope,
                   std::unique_ptr<Bridge> bridge)
    : context_(std::move(context)), platform_(std::move(platform)), scope_(std::move(scope)), bridge_(std::move(bridge)) {}

ShellApp::~ShellApp() = default;

int ShellApp::run() { return platform_->run(); }

std::unique_ptr<ShellApp> buildApp(AppContext context, const PlatformFactory& createPlatform) {
  // The standard menu bar, named after the product.
  AppMenu menu = makeDefaultMenu(context.productInfo.name);

  // Queue one window per configured window, after checking its label.
  std::vector<PendingWindow> pending;
  for (const WindowSpec& windowSpec : context.config.windows) {
    if (!isValidWindowLabel(windowSpec.label)) throw StartupError("invalid window label: " + windowSpec.label);
    PendingWindow window;
    window.label = windowSpec.label;
    window.window = deriveWindowAttributes(windowSpec);
    window.webView.scheme = std::string(kPageScheme);
    window.webView.pageOrigin = std::string(kPageOrigin);
    window.webView.entryUrl = std::string(kEntryUrl);
    window.webView.userAgent = windowSpec.userAgent;
    window.webView.fileDropEnabled = windowSpec.fileDropEnabled;
    window.webView.acceptFirstMouse = windowSpec.acceptFirstMouse;
    pending.push_back(std::move(window));
  }

  // The native runtime and its event loop.
  std::unique_ptr<platform::Platform> platform = createPlatform(context.config.packaging.identifier);

  // Access scopes: the file-system scope from the configured patterns, and the bridge.
  auto scope = std::make_unique<FsScope>(context.config.nativeServices.fsAllowedPatterns);
  BridgeSettings settings;
  settings.productName = context.productInfo.name;
  settings.version = context.productInfo.version.text();
  settings.pageOrigin = std::string(kPageOrigin);
  settings.linkRules = context.linkRules;
  settings.key = makeBridgeKey();
  settings.startupScriptTemplate = std::string(embeddedStartupScriptTemplate());
  auto bridge = std::make_unique<Bridge>(std::move(settings), *platform, *scope, std::cerr);

  std::shared_ptr<const PageStore> store = context.pageStore;
  for (PendingWindow& window : pending) {
    window.webView.startupScript = bridge->startupScript();
    window.webView.servePage = [store](const std::string& url) { return servePageRequest(*store, url, std::cerr); };
    Bridge* bridgePtr = bridge.get();
    window.webView.onBridgeMessage = [bridgePtr](const std::string& text, const std::string& documentUrl) {
      bridgePtr->handleBridgeMessage(text, documentUrl);
    };
    window.webView.onFilesDropped = [bridgePtr](const std::vector<std::string>& paths) {
      bridgePtr->handleFilesDropped(paths);
    };
    platform::Window& created = platform->createWindow(window.window, menu, std::move(window.webView));
    bridge->attachWindow(created);
  }

  return std::make_unique<ShellApp>(std::move(context), std::move(platform), std::move(scope), std::move(bridge));
}

int runApp(ShellApp& app) { return app.run(); }

}  // namespace kestrelwood
