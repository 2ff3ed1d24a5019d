// The floor of the start-up and memory benchmarks: a bare GTK 4 + WebKitGTK
// window of our own, 1200 x 800, no menu bar, whose web view shows the same
// page under the same origin (kestrelwood://localhost). The three built page
// files are read into memory, uncompressed, before GTK starts; every request
// is answered from there with the same headers the shell sends. No bridge,
// no start-up script, no policy handler; WebKit's settings are its defaults,
// except that console lines go to the terminal (as in the shell), which is
// how the first-paint reporter speaks.
//
//   bare_window PAGE_DIST_DIR FIRST_PAINT.js [MORE.js]
//
// Marks on standard error as the shell's bench driver prints them.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/shell/bench_marks.hpp"

namespace {

using namespace kestrelwood;

constexpr const char* kScheme = "kestrelwood";
constexpr const char* kOrigin = "kestrelwood://localhost";

struct PageFile {
  std::string contentType;
  std::string bytes;
};

std::map<std::string, PageFile> g_files;  // by path: "/index.html", "/assets/..."
int g_served = 0;

void answer(WebKitURISchemeRequest* request, gpointer) {
  const double start = bench::epochMilliseconds();
  if (g_served == 0) bench::mark("first-request", start);
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  auto found = g_files.find(path);
  const PageFile& file = found != g_files.end() ? found->second : g_files.at("/index.html");

  GInputStream* stream = g_memory_input_stream_new_from_data(file.bytes.data(), static_cast<gssize>(file.bytes.size()),
                                                             nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(file.bytes.size()));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, file.contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", file.contentType.c_str());
  soup_message_headers_append(headers, "Content-Length", std::to_string(file.bytes.size()).c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kOrigin);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);

  const double end = bench::epochMilliseconds();
  if (g_served++ == 0) bench::mark("page-served", end);
  std::fprintf(stderr, "KWBENCH serve %s %zu %.3f\n", path.c_str(), file.bytes.size(), end - start);
}

}  // namespace

int main(int argc, char** argv) {
  bench::mark("main");
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: bare_window PAGE_DIST_DIR FIRST_PAINT.js [MORE.js]\n");
    return 2;
  }
  const std::string dist = argv[1];
  g_files["/index.html"] = {"text/html", bench::readWholeFile(dist + "/index.html")};
  g_files["/assets/index-d70ff6b1.js"] = {"text/javascript", bench::readWholeFile(dist + "/assets/index-d70ff6b1.js")};
  g_files["/assets/index-f93eb5d8.css"] = {"text/css", bench::readWholeFile(dist + "/assets/index-f93eb5d8.css")};
  for (const auto& [path, file] : g_files) {
    if (file.bytes.empty()) {
      std::fprintf(stderr, "bare_window: cannot read %s%s\n", dist.c_str(), path.c_str());
      return 2;
    }
  }
  std::vector<std::string> scripts;
  for (int i = 2; i < argc; ++i) scripts.push_back(bench::readWholeFile(argv[i]));
  bench::mark("context");

  if (!gtk_init_check()) {
    std::fprintf(stderr, "bare_window: no display\n");
    return 101;
  }
  bench::mark("gtk-init");

  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), kScheme, answer, nullptr, nullptr);
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(window, "Bare WebKitGTK window");
  gtk_window_set_default_size(window, 1200, 800);
  GtkWidget* view = webkit_web_view_new();
  gtk_window_set_child(window, view);

  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
  for (const std::string& source : scripts) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_COMMITTED) bench::mark("load-committed");
                     if (event == WEBKIT_LOAD_FINISHED) bench::mark("load-finished");
                   }),
                   nullptr);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_main_loop_quit), loop);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (std::string(kOrigin) + "/").c_str());
  gtk_window_present(window);
  gtk_widget_grab_focus(view);
  bench::mark("webview-ready");

  bench::mark("loop");
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}
