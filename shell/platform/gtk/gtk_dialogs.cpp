// The open and save panels (GtkFileChooserNative) and the alert
// (GtkMessageDialog), each modal to the main window. They answer through a
// callback on the main thread; nothing here blocks the loop.
#include <string>

#include "shell/platform/gtk/gtk_backend.hpp"

// GtkFileChooserNative and GtkMessageDialog are the dialogs GTK 4.8 has;
// later versions deprecate them in favour of GtkFileDialog/GtkAlertDialog.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace kestrelwood::platform::gtk {
namespace {

// "/" stays "/"; any other path loses its trailing separators.
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A suffix is given without its dot and matches in any letter case: "png" accepts both a.png and
// A.PNG. The chooser holds its own reference to the filter, so the local one is dropped after
// adding.
void addFilters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& filter : filters) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, filter.name.c_str());
    for (const std::string& extension : filter.extensions) gtk_file_filter_add_suffix(f, extension.c_str());
    gtk_file_chooser_add_filter(chooser, f);
    g_object_unref(f);
  }
}

// Starts in the given folder; for a path to a file or to nothing, in its
// parent with the final name suggested (save panels only can show a name).
void applyDefaultPath(GtkFileChooser* chooser, const std::optional<std::string>& defaultPath, bool canName) {
  if (!defaultPath || defaultPath->empty()) return;
  GFile* file = g_file_new_for_path(defaultPath->c_str());
  // The query follows symbolic links, so a link to a folder counts as a folder. A path that does
  // not exist reports an unknown type and takes the other branch: for a missing /home/a/new.txt
  // the dialog starts in /home/a, and a save panel suggests new.txt.
  if (g_file_query_file_type(file, G_FILE_QUERY_INFO_NONE, nullptr) == G_FILE_TYPE_DIRECTORY) {
    gtk_file_chooser_set_current_folder(chooser, file, nullptr);
  } else {
    // Null for the root, which has no parent; the chooser then keeps its own starting folder.
    GFile* parent = g_file_get_parent(file);
    if (parent) {
      gtk_file_chooser_set_current_folder(chooser, parent, nullptr);
      g_object_unref(parent);
    }
    if (canName) {
      char* name = g_file_get_basename(file);
      gtk_file_chooser_set_current_name(chooser, name);
      g_free(name);
    }
  }
  g_object_unref(file);
}

// Carries the C++ callback through the untyped data pointer of a GTK signal. It is allocated with
// new because the function that shows the dialog returns before the user answers; the response
// handler deletes it.
template <typename Done>
struct DialogState {
  Done done;
};

}  // namespace

// Sets up the chooser, shows it and returns at once. The answer comes later through `done`: the
// chosen paths, or nullopt when the user cancels.
void runOpenDialog(GtkWindow* parent, const OpenDialogRequest& request,
                   std::function<void(std::optional<std::vector<std::string>>)> done) {
  std::string title = request.title.value_or(request.directory ? "Select Folder" : "Open File");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), parent, request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, request.multiple);
  // Filters select among files, so a folder picker gets none.
  if (!request.directory) addFilters(chooser, request.filters);
  applyDefaultPath(chooser, request.defaultPath, false);

  // The handler below has no captures, as a C callback requires, so everything it needs travels in
  // this object. Its cast must name exactly the type created here, because the compiler cannot
  // check a gpointer.
  auto* state = new DialogState<decltype(done)>{std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, int response, gpointer data) {
                     auto* s = static_cast<DialogState<std::function<void(std::optional<std::vector<std::string>>)>>*>(data);
                     std::optional<std::vector<std::string>> result;
                     // Escape answers DELETE_EVENT: every answer but ACCEPT is a cancel.
                     if (response == GTK_RESPONSE_ACCEPT) {
                       std::vector<std::string> paths;
                       // The list and each item taken from it arrive with a reference owned by
                       // this code, hence the unref in the loop and the one after it.
                       GListModel* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(d));
                       for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
                         auto* file = static_cast<GFile*>(g_list_model_get_item(files, i));
                         char* path = g_file_get_path(file);
                         // A file without a local path yields null and is skipped.
                         if (path) paths.push_back(withoutTrailingSlash(path));
                         g_free(path);
                         g_object_unref(file);
                       }
                       g_object_unref(files);
                       // If no chosen file had a local path, the result stays nullopt, just like a
                       // cancel, so a caller never receives an empty list.
                       if (!paths.empty()) result = std::move(paths);
                     }
                     // The callback is moved out first because deleting the state would destroy
                     // it. It runs last, when the state and the dialog reference are already
                     // released, so it may open another dialog.
                     auto callback = std::move(s->done);
                     delete s;
                     // Balances gtk_file_chooser_native_new. GTK does not own a native dialog, so
                     // this reference has to last until the response.
                     g_object_unref(d);
                     callback(std::move(result));
                   }),
                   state);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// Follows the same course as runOpenDialog, but for one path, and with the default path's last
// part offered as the file name.
void runSaveDialog(GtkWindow* parent, const SaveDialogRequest& request,
                   std::function<void(std::optional<std::string>)> done) {
  std::string title = request.title.value_or("Save File");
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  addFilters(chooser, request.filters);
  applyDefaultPath(chooser, request.defaultPath, true);

  auto* state = new DialogState<decltype(done)>{std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, int response, gpointer data) {
                     auto* s = static_cast<DialogState<std::function<void(std::optional<std::string>)>>*>(data);
                     std::optional<std::string> result;
                     // As with the open panel, any other response, or a file with no local path,
                     // leaves the result empty.
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(d));
                       if (file) {
                         char* path = g_file_get_path(file);
                         if (path) result = withoutTrailingSlash(path);
                         g_free(path);
                         g_object_unref(file);
                       }
                     }
                     auto callback = std::move(s->done);
                     delete s;
                     g_object_unref(d);
                     callback(std::move(result));
                   }),
                   state);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// Answers with the zero-based index of the pressed button, or -1 when the alert is dismissed
// without one.
void runMessageDialog(GtkWindow* parent, const MessageDialogRequest& request, std::function<void(int)> done) {
  GtkMessageType type = request.kind == MessageKind::Error     ? GTK_MESSAGE_ERROR
                        : request.kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                                                               : GTK_MESSAGE_INFO;
  GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                             GTK_BUTTONS_NONE, "%s", request.title.c_str());
  // Tools find a window by its title; the message text alone gives it none.
  gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  // The text goes in as an argument to "%s", not as the format itself, so a percent sign in a
  // message is shown as it stands.
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", request.message.c_str());
  // An alert with no buttons could not be answered by a click, so an empty list becomes a single
  // OK with index 0.
  std::vector<std::string> buttons = request.buttons.empty() ? std::vector<std::string>{"OK"} : request.buttons;
  for (size_t i = 0; i < buttons.size(); ++i) {
    // The button's index serves as its response id. With the buttons "Yes" and "No", pressing "No"
    // responds 1, and 1 is what the callback gets.
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), static_cast<int>(i));
  }
  // Makes the first button the one that Enter presses.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);

  auto* state = new DialogState<std::function<void(int)>>{std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                     auto* s = static_cast<DialogState<std::function<void(int)>>*>(data);
                     auto callback = std::move(s->done);
                     delete s;
                     // GTK owns top-level windows, so the alert is destroyed rather than
                     // unreferenced like the native choosers.
                     gtk_window_destroy(GTK_WINDOW(d));
                     // GTK's own responses are negative, so closing the window or pressing Escape
                     // (GTK_RESPONSE_DELETE_EVENT, -4) is reported as -1.
                     callback(response >= 0 ? response : -1);
                   }),
                   state);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace kestrelwood::platform::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
