#pragma once
// The Dialog module: the open and save panels and message alerts.
//
// Messages (fields besides `cmd`):
//   openDialog    { options?: PickerOptions }      → null | path | [path...]
//   saveDialog    { options?: { title?, defaultPath?, filters? } } → null | path
//   messageDialog { message, title?, type?, okLabel? }             → bool
//   askDialog     { message, title?, type?, okLabel?, cancelLabel? } → bool ("Yes"/"No")
//   confirmDialog { message, title?, type?, okLabel?, cancelLabel? } → bool ("OK"/"Cancel")
// Dialog answers are true when the first button closed the dialog.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/core/bridge/command_result.hpp"
#include "shell/core/services/service_env.hpp"
#include "shell/platform/platform.hpp"

namespace kestrelwood {

/// The options of "openDialog". Every field may be missing; unknown fields
/// are ignored.
struct PickerOptions {
  bool directory = false;
  bool multiple = false;
  std::optional<std::string> title;
  std::optional<std::string> defaultPath;
  std::vector<platform::FileFilter> filters;
  bool recursive = false;  // with `directory`: open chosen folders with everything below them
};

/// Missing or null options give the defaults; a field of the wrong type is a
/// refusal naming it.
Parsed<PickerOptions> parsePickerOptions(const nlohmann::json& options);

struct MessageDialogOptions {
  std::optional<std::string> title;  // default: the product name
  std::string message;
  std::optional<std::string> type;  // "warning" / "error" in any case, else informational
  std::optional<std::string> buttonLabel;  // default "OK"
};

struct OpenDialogCommand {
  PickerOptions options;
};
struct SaveDialogCommand {
  std::optional<std::string> title;
  std::optional<std::string> defaultPath;
  std::vector<platform::FileFilter> filters;
};
struct MessageDialogCommand {
  MessageDialogOptions options;
};
/// "askDialog" (Yes/No) and "confirmDialog" (OK/Cancel).
struct AskDialogCommand {
  MessageDialogOptions options;
  std::string okLabel;
  std::string cancelLabel;
};

using DialogCommand = std::variant<OpenDialogCommand, SaveDialogCommand, MessageDialogCommand, AskDialogCommand>;

Parsed<DialogCommand> parseDialogCommand(const std::string& name, const nlohmann::json& message);
CommandResult runDialogCommand(const DialogCommand& command, ServiceEnv& env);

/// Shows the open panel and waits for it. Null when cancelled, one path, or a
/// list of paths with `multiple`; every path is added to the file-system
/// scope first, and a failure to add one is the answer instead.
CommandResult runOpenDialog(const PickerOptions& options, ServiceEnv& env);

/// Shows an application-modal alert with one button and waits for it; true
/// when the first button closed it.
bool runMessageDialog(const MessageDialogOptions& options, ServiceEnv& env);

/// "warning" and "error" in any letter case; anything else is informational.
platform::MessageKind messageKindFromType(const std::optional<std::string>& type);

}  // namespace kestrelwood
