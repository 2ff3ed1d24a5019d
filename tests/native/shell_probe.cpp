// Test driver: the real application, built by the same start-up sequence
// from the same compiled-in context, with one addition: once the page has
// loaded, it runs the probe script named on the command line in the page.
// The probe reports through console.log, which the web view writes to the
// terminal. The shipped binary has none of this.
#include <fstream>
#include <iostream>
#include <iterator>
#include <source_location>

#include "shell/app/fatal_report.hpp"
#include "shell/app/shell_app.hpp"
#include "shell/platform/forwarding_platform.hpp"
#include "shell/platform/gtk/gtk_backend.hpp"

namespace {

using namespace kestrelwood;

std::string g_probe;

// Forwards everything to the real backend and hooks the window's first load.
class ProbingPlatform final : public platform::ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;

  platform::Window& createWindow(const platform::WindowAttributes& window, const AppMenu& menu,
                                 platform::WebViewAttributes webView) override {
    platform::Window& created = inner().createWindow(window, menu, std::move(webView));
    auto& gtkWindow = static_cast<platform::gtk::GtkShellWindow&>(created);
    g_signal_connect(gtkWindow.webView(), "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event,
                                                                        gpointer) {
                       static bool ran = false;
                       if (event != WEBKIT_LOAD_FINISHED || ran) return;
                       ran = true;
                       webkit_web_view_call_async_javascript_function(view, g_probe.c_str(), -1, nullptr, nullptr,
                                                                      nullptr, nullptr, nullptr, nullptr);
                     }),
                     nullptr);
    return created;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: shell_probe PROBE.js\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  g_probe.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  try {
    auto app = buildApp(makeAppContext(), [](const std::string& id) {
      return std::make_unique<ProbingPlatform>(platform::createPlatform(id));
    });
    return runApp(*app);
  } catch (const std::exception& error) {
    writeFatalReport(std::cerr, error, std::source_location::current());
    return kFatalExitStatus;
  }
}
