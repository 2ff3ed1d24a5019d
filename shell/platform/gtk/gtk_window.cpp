// The main window and its web view: the page scheme, the start-up script,
// the bridge channel (in a script world of its own), script evaluation and
// file drops.
#include <cstring>
#include <iostream>

#include "shell/core/hosting/embedded_file.hpp"
#include "shell/platform/gtk/gtk_backend.hpp"

namespace kestrelwood::platform::gtk {
namespace {

// The script world that holds the native message channel and the relay.
constexpr const char* kBridgeWorld = "kestrelwood";
constexpr const char* kBridgeHandler = "kestrelwood";

std::string embeddedScript(std::string_view key) {
  for (const EmbeddedFile& file : generated::kShellScripts) {
    if (file.key == key) return {reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()};
  }
  return {};
}

void answerSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  SchemeResponse response = self->attributes().servePage(uri ? uri : "");

  // Copy the body into GBytes so it outlives this call.
  GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* answer =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
  // Both the content type and the header are needed: WebKit takes the type
  // for the document, fetch() reads the header.
  if (!response.contentType.empty()) webkit_uri_scheme_response_set_content_type(answer, response.contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  // The relay posts strings only; anything else is not a bridge request.
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  std::string request = text ? text : "";
  g_free(text);
  if (self->attributes().onBridgeMessage) self->attributes().onBridgeMessage(request, self->currentUrl());
}

// Only the page origin's own documents, and nothing opened from a drop, may
// load in the main frame; links elsewhere stay where they are.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  if (uri && g_ascii_strncasecmp(uri, "file:", 5) == 0) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

gboolean onFilesDropped(GtkDropTarget*, const GValue* value, double, double, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (!G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return FALSE;
  std::vector<std::string> paths;
  for (GSList* item = static_cast<GSList*>(g_value_get_boxed(value)); item; item = item->next) {
    char* path = g_file_get_path(G_FILE(item->data));
    if (path) paths.emplace_back(path);
    g_free(path);
  }
  if (self->attributes().onFilesDropped && !paths.empty()) self->attributes().onFilesDropped(paths);
  return TRUE;  // handled here: the web view never opens a dropped item
}

}  // namespace

GtkShellWindow::GtkShellWindow(GtkApplication* app, const WindowAttributes& window, const AppMenu& menu,
                               WebViewAttributes webView)
    : attributes_(std::move(webView)) {
  window_ = GTK_WINDOW(gtk_application_window_new(app));
  if (!window_) throw PlatformError("cannot create the window");
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));

  gtk_window_set_title(window_, window.hiddenTitle ? "" : window.title.c_str());
  gtk_window_set_resizable(window_, window.resizable);
  gtk_window_set_decorated(window_, window.decorations);
  gtk_window_set_deletable(window_, window.closable);

  createWebView();

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* menuBar = buildMenuBar(app, *this, menu);
  gtk_box_append(GTK_BOX(box), menuBar);
  gtk_widget_set_vexpand(GTK_WIDGET(webView_), TRUE);
  gtk_widget_set_hexpand(GTK_WIDGET(webView_), TRUE);
  gtk_box_append(GTK_BOX(box), GTK_WIDGET(webView_));
  gtk_window_set_child(window_, box);

  // The inner size is the web view's: the menu bar comes on top of it.
  int menuHeight = 0;
  gtk_widget_measure(menuBar, GTK_ORIENTATION_VERTICAL, -1, nullptr, &menuHeight, nullptr, nullptr);
  gtk_window_set_default_size(window_, static_cast<int>(window.width), static_cast<int>(window.height) + menuHeight);
  // GTK 4 has no window positions and no size limits beyond the content's
  // minimum; with no position the window manager places the window.
  if (window.maximized) gtk_window_maximize(window_);
  if (window.fullscreen) gtk_window_fullscreen(window_);

  if (attributes_.fileDropEnabled) installDropTarget();

  webkit_web_view_load_uri(webView_, attributes_.entryUrl.c_str());
  if (window.visible) {
    gtk_window_present(window_);
    if (window.focus) gtk_widget_grab_focus(GTK_WIDGET(webView_));
  }
}

GtkShellWindow::~GtkShellWindow() {
  if (window_) g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

void GtkShellWindow::createWebView() {
  WebKitWebContext* context = webkit_web_context_get_default();
  // Registered before the view exists, and not as a local scheme: a local
  // scheme would put same-scheme loads into CORS mode.
  webkit_web_context_register_uri_scheme(context, attributes_.scheme.c_str(), answerSchemeRequest, this, nullptr);

  contentManager_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  std::string allowed = attributes_.pageOrigin + "/*";
  const char* allowList[] = {allowed.c_str(), nullptr};

  // The channel lives in its own script world, where only the relay can reach it.
  if (!webkit_user_content_manager_register_script_message_handler(contentManager_.get(), kBridgeHandler,
                                                                    kBridgeWorld)) {
    throw PlatformError("cannot register the bridge message channel");
  }
  g_signal_connect(contentManager_.get(), "script-message-received::kestrelwood", G_CALLBACK(onScriptMessage), this);

  std::string relay = embeddedScript("gtk-relay");
  WebKitUserScript* relayScript = webkit_user_script_new_for_world(
      relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld,
      allowList, nullptr);
  webkit_user_content_manager_add_script(contentManager_.get(), relayScript);
  webkit_user_script_unref(relayScript);

  WebKitUserScript* startup = webkit_user_script_new(attributes_.startupScript.c_str(),
                                                     WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList, nullptr);
  webkit_user_content_manager_add_script(contentManager_.get(), startup);
  webkit_user_script_unref(startup);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            contentManager_.get(), nullptr));
  if (!view) throw PlatformError("cannot create the web view");
  webView_ = WEBKIT_WEB_VIEW(view);

  WebKitSettings* settings = webkit_web_view_get_settings(webView_);
  // Console lines of the page reach the terminal.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  if (attributes_.userAgent) webkit_settings_set_user_agent(settings, attributes_.userAgent->c_str());

  g_signal_connect(webView_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
}

void GtkShellWindow::installDropTarget() {
  GtkDropTarget* target = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
  // Capture phase: the window sees the drop before the web view does.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
  g_signal_connect(target, "drop", G_CALLBACK(onFilesDropped), this);
  gtk_widget_add_controller(GTK_WIDGET(window_), GTK_EVENT_CONTROLLER(target));
}

void GtkShellWindow::evaluateScript(const std::string& script) {
  if (!window_ || !webView_) return;  // the window is gone: nobody to answer
  webkit_web_view_evaluate_javascript(
      webView_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (error) {
          // Answer scripts never throw by themselves; a failure here means the
          // page went away (or was replaced) while the answer was on its way.
          std::cerr << "kestrelwood: an answer script did not run: " << error->message << '\n';
          g_error_free(error);
        }
        if (value) g_object_unref(value);
      },
      nullptr);
}

std::string GtkShellWindow::currentUrl() const {
  if (!window_ || !webView_) return {};
  const char* uri = webkit_web_view_get_uri(webView_);
  return uri ? uri : "";
}

WindowState GtkShellWindow::state() const {
  WindowState s;
  if (!window_) return s;
  GtkWidget* view = GTK_WIDGET(webView_);
  s.width = gtk_widget_get_width(view);
  s.height = gtk_widget_get_height(view);
  s.scaleFactor = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  s.fullscreen = gtk_window_is_fullscreen(window_);
  s.maximized = gtk_window_is_maximized(window_);
  s.focused = gtk_window_is_active(window_);
  s.visible = gtk_widget_get_visible(GTK_WIDGET(window_));
  s.decorated = gtk_window_get_decorated(window_);
  s.resizable = gtk_window_get_resizable(window_);
  const char* title = gtk_window_get_title(window_);
  s.title = title ? title : "";
  GtkSettings* settings = gtk_settings_get_default();
  gboolean dark = FALSE;
  if (settings) g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  s.theme = dark ? "dark" : "light";
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
  if (surface) {
    GdkToplevelState toplevel = gdk_toplevel_get_state(GDK_TOPLEVEL(surface));
    s.minimized = (toplevel & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
  }
  return s;
}

std::vector<MonitorInfo> GtkShellWindow::monitors() const {
  std::vector<MonitorInfo> result;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return result;
  GListModel* list = gdk_display_get_monitors(display);
  for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
    auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(list, i));
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const char* model = gdk_monitor_get_model(monitor);
    result.push_back({model ? model : "", area.x, area.y, area.width, area.height,
                      static_cast<double>(gdk_monitor_get_scale_factor(monitor))});
    g_object_unref(monitor);
  }
  return result;
}

}  // namespace kestrelwood::platform::gtk
