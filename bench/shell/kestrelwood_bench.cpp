// Bench driver: the real application, built by the same start-up sequence
// from the same compiled-in context, with timing hooks around it:
//   - marks at main, context built, GTK initialised (platform created), web
//     view ready (window and view created, first load started), first page
//     request received and answered, document committed and loaded;
//   - every page request with the time spent answering it;
//   - the number of brotli decoders created before the first page request
//     (none: the page files stay compressed until the web view asks);
//   - the scripts named on the command line, added at document start to the
//     main world of the top frame (the first-paint reporter, and optionally a
//     script of further measurements).
// The shipped binary has none of this.
//
//   kestrelwood_bench FIRST_PAINT.js [MORE.js]
#include <brotli/decode.h>
#include <dlfcn.h>

#include <atomic>
#include <iostream>
#include <source_location>
#include <vector>

#include "bench/shell/bench_marks.hpp"
#include "shell/app/fatal_report.hpp"
#include "shell/app/shell_app.hpp"
#include "shell/platform/forwarding_platform.hpp"
#include "shell/platform/gtk/gtk_backend.hpp"

namespace {

std::atomic<int> g_decoders{0};

}  // namespace

// Counts the brotli decoders the process creates; forwards to the library.
extern "C" BrotliDecoderState* BrotliDecoderCreateInstance(brotli_alloc_func alloc, brotli_free_func free,
                                                          void* opaque) {
  using Create = BrotliDecoderState* (*)(brotli_alloc_func, brotli_free_func, void*);
  static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "BrotliDecoderCreateInstance"));
  g_decoders.fetch_add(1);
  return real(alloc, free, opaque);
}

namespace {

using namespace kestrelwood;

std::vector<std::string> g_scripts;

void addDocumentStartScripts(WebKitWebView* view) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  for (const std::string& source : g_scripts) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
}

void markLoadEvents(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_COMMITTED) bench::mark("load-committed");
                     if (event == WEBKIT_LOAD_FINISHED) bench::mark("load-finished");
                   }),
                   nullptr);
}

// Forwards everything to the real backend; times the window and its page requests.
class TimingPlatform final : public platform::ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;

  platform::Window& createWindow(const platform::WindowAttributes& window, const AppMenu& menu,
                                 platform::WebViewAttributes webView) override {
    auto serve = std::move(webView.servePage);
    webView.servePage = [serve = std::move(serve)](const std::string& url) {
      static int served = 0;
      const double start = bench::epochMilliseconds();
      if (served == 0) {
        bench::mark("first-request", start);
        std::fprintf(stderr, "KWBENCH decoders-before-first-request %d\n", g_decoders.load());
      }
      platform::SchemeResponse response = serve(url);
      const double end = bench::epochMilliseconds();
      if (served++ == 0) bench::mark("page-served", end);
      std::fprintf(stderr, "KWBENCH serve %s %zu %.3f decoders=%d\n", url.c_str(), response.body.size(), end - start,
                   g_decoders.load());
      return response;
    };
    platform::Window& created = inner().createWindow(window, menu, std::move(webView));
    auto& gtkWindow = static_cast<platform::gtk::GtkShellWindow&>(created);
    addDocumentStartScripts(gtkWindow.webView());
    markLoadEvents(gtkWindow.webView());
    bench::mark("webview-ready");
    return created;
  }
  int run() override {
    bench::mark("loop");
    return inner().run();
  }
};

}  // namespace

int main(int argc, char** argv) {
  bench::mark("main");
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: kestrelwood_bench FIRST_PAINT.js [MORE.js]\n";
    return 2;
  }
  for (int i = 1; i < argc; ++i) g_scripts.push_back(bench::readWholeFile(argv[i]));
  try {
    AppContext context = makeAppContext();
    bench::mark("context");
    auto app = buildApp(std::move(context), [](const std::string& id) {
      auto inner = platform::createPlatform(id);
      bench::mark("gtk-init");
      return std::make_unique<TimingPlatform>(std::move(inner));
    });
    std::fprintf(stderr, "KWBENCH decoders-before-loop %d\n", g_decoders.load());
    return runApp(*app);
  } catch (const std::exception& error) {
    writeFatalReport(std::cerr, error, std::source_location::current());
    return kFatalExitStatus;
  }
}
