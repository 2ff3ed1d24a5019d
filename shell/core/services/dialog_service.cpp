/*
 * Turns dialog messages into native dialogs and their answers into results. parseDialogCommand
 * checks the message and yields a typed command or a refusal, and runDialogCommand then builds a
 * platform request, sends it through the gate and converts the answer. Field errors travel as
 * MalformedMessage exceptions and become refusals before parsing returns. A picked path is first
 * opened in the file-system scope and only then returned, so the caller does not receive a path
 * that the scope refused.
 */
#include "shell/core/services/dialog_service.hpp"

#include "shell/core/bridge/message_fields.hpp"
#include "shell/core/bridge/refusal_texts.hpp"

namespace kestrelwood {

namespace {

// An absent or null list gives no filters, while a wrong type throws, leaving the caller to turn
// it into a refusal. A filter without extensions is kept with an empty list.
std::vector<platform::FileFilter> parseFilters(const nlohmann::json& options) {
  std::vector<platform::FileFilter> filters;
  const auto it = options.find("filters");
  if (it == options.end() || it->is_null()) return filters;
  if (!it->is_array()) throw MalformedMessage("`filters` must be a list.");
  for (const auto& entry : *it) {
    if (!entry.is_object()) throw MalformedMessage("each of `filters` must be an object.");
    platform::FileFilter filter;
    filter.name = optionalString(entry, "name").value_or("");
    const auto extensions = entry.find("extensions");
    if (extensions != entry.end() && !extensions->is_null()) {
      if (!extensions->is_array()) throw MalformedMessage("`extensions` must be a list of strings.");
      for (const auto& ext : *extensions) {
        if (!ext.is_string()) throw MalformedMessage("`extensions` must be a list of strings.");
        filter.extensions.push_back(ext.get<std::string>());
      }
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

// Returns a reference, so the fallback object is static and outlives the call; otherwise the
// result points into `message`, which must stay alive while it is used.
const nlohmann::json& optionsObject(const nlohmann::json& message) {
  static const nlohmann::json kEmpty = nlohmann::json::object();
  const auto it = message.find("options");
  if (it == message.end() || it->is_null()) return kEmpty;
  if (!it->is_object()) throw MalformedMessage("`options` must be an object.");
  return *it;
}

MessageDialogOptions parseMessageOptions(const nlohmann::json& message) {
  MessageDialogOptions options;
  // These fields sit directly in the message, not under `options` as the pickers' do.
  options.message = requiredString(message, "message");
  options.title = optionalString(message, "title");
  options.type = optionalString(message, "type");
  options.buttonLabel = optionalString(message, "okLabel");
  return options;
}

// Picker answers carry no trailing "/" (the root stays "/").
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string titleOrProduct(const std::optional<std::string>& title, const ServiceEnv& env) {
  return title.value_or(env.settings.productName);
}

int showMessage(platform::MessageDialogRequest request, ServiceEnv& env) {
  // The request is moved into the callback so that the callback owns its data. The answer is the
  // number passed to `done`, which callers compare with the position of a button in `buttons`.
  return env.gate.call<int>([request = std::move(request)](platform::Platform& p, platform::Window*,
                                                             std::function<void(int)> done) {
    p.showMessageDialog(request, std::move(done));
  });
}

}  // namespace

Parsed<PickerOptions> parsePickerOptions(const nlohmann::json& options) {
  // Null counts as no options given and yields the defaults; any other non-object is refused here,
  // before the field helpers see it.
  if (options.is_null()) return PickerOptions{};
  if (!options.is_object()) return CommandRefusal{"Invalid openDialog options: `options` must be an object."};
  try {
    PickerOptions parsed;
    parsed.directory = optionalBool(options, "directory").value_or(false);
    parsed.multiple = optionalBool(options, "multiple").value_or(false);
    parsed.title = optionalString(options, "title");
    parsed.defaultPath = optionalString(options, "defaultPath");
    parsed.filters = parseFilters(options);
    parsed.recursive = optionalBool(options, "recursive").value_or(false);
    return parsed;
  } catch (const MalformedMessage& e) {
    return CommandRefusal{"Invalid openDialog options: " + std::string(e.what())};
  }
}

Parsed<DialogCommand> parseDialogCommand(const std::string& name, const nlohmann::json& message) {
  try {
    if (name == "openDialog") {
      const auto it = message.find("options");
      // A missing `options` becomes a null value, which parsePickerOptions accepts. Its refusal is
      // returned as it is, so the text names the options rather than the whole message.
      auto options = parsePickerOptions(it == message.end() ? nlohmann::json() : *it);
      if (auto* refusal = std::get_if<CommandRefusal>(&options)) return *refusal;
      return OpenDialogCommand{std::get<PickerOptions>(options)};
    }
    if (name == "saveDialog") {
      const auto& options = optionsObject(message);
      return SaveDialogCommand{optionalString(options, "title"), optionalString(options, "defaultPath"),
                               parseFilters(options)};
    }
    if (name == "messageDialog") return MessageDialogCommand{parseMessageOptions(message)};
    if (name == "askDialog" || name == "confirmDialog") {
      const bool ask = name == "askDialog";
      // Defaults come first and labels from the message replace them one by one: confirmDialog
      // with only okLabel "Delete" ends up with "Delete" and "Cancel".
      AskDialogCommand command{parseMessageOptions(message), ask ? "Yes" : "OK", ask ? "No" : "Cancel"};
      if (command.options.buttonLabel) command.okLabel = *command.options.buttonLabel;
      if (auto cancel = optionalString(message, "cancelLabel")) command.cancelLabel = *cancel;
      return command;
    }
    return CommandRefusal{std::string(refusal::kRefusedCommand)};
  } catch (const MalformedMessage& e) {
    return CommandRefusal{"Invalid " + name + " message: " + e.what()};
  }
}

CommandResult runOpenDialog(const PickerOptions& options, ServiceEnv& env) {
  platform::OpenDialogRequest request;
  request.title = options.title;
  request.defaultPath = options.defaultPath;
  request.directory = options.directory;
  request.multiple = options.multiple;
  // A folder picker goes without filters even if the message carried some.
  if (!options.directory) request.filters = options.filters;

  using Answer = std::optional<std::vector<std::string>>;
  Answer chosen = env.gate.call<Answer>(
      [request](platform::Platform& p, platform::Window*, std::function<void(Answer)> done) {
        p.showOpenDialog(request, std::move(done));
      });
  // No answer and an empty list both come back as null; the check also makes front() below valid.
  if (!chosen || chosen->empty()) return CommandResult::success(nullptr);

  std::vector<std::string> paths;
  for (auto& path : *chosen) paths.push_back(withoutTrailingSlash(std::move(path)));
  try {
    // Slashes are stripped first so the scope gets the same text the caller receives. Recursion
    // needs both flags: `recursive` alone, on a file picker, passes false.
    for (const auto& path : paths) env.scope.allow(path, options.directory && options.recursive);
  } catch (const FsScopeError& e) {
    return CommandResult::failure("The chosen path could not be opened to the file-system services: " +
                                  std::string(e.what()));
  }
  // The shape follows the request, not the number picked: one path with `multiple` set is still a
  // list.
  if (!options.multiple) return CommandResult::success(paths.front());
  return CommandResult::success(paths);
}

bool runMessageDialog(const MessageDialogOptions& options, ServiceEnv& env) {
  platform::MessageDialogRequest request;
  request.title = titleOrProduct(options.title, env);
  request.message = options.message;
  request.kind = messageKindFromType(options.type);
  request.buttons = {options.buttonLabel.value_or("OK")};
  // Position 0 is the sole button, so any other number gives false.
  return showMessage(std::move(request), env) == 0;
}

platform::MessageKind messageKindFromType(const std::optional<std::string>& type) {
  if (!type) return platform::MessageKind::Info;
  std::string lower = *type;
  // Folds ASCII capitals only, so "Warning" matches "warning" in any locale; an unknown word falls
  // through to Info.
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower == "warning") return platform::MessageKind::Warning;
  if (lower == "error") return platform::MessageKind::Error;
  return platform::MessageKind::Info;
}

CommandResult runDialogCommand(const DialogCommand& command, ServiceEnv& env) {
  return std::visit(
      [&](const auto& c) -> CommandResult {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, OpenDialogCommand>) {
          return runOpenDialog(c.options, env);
        } else if constexpr (std::is_same_v<T, SaveDialogCommand>) {
          platform::SaveDialogRequest request{c.title, c.defaultPath, c.filters};
          using Answer = std::optional<std::string>;
          Answer chosen = env.gate.call<Answer>(
              [request](platform::Platform& p, platform::Window*, std::function<void(Answer)> done) {
                p.showSaveDialog(request, std::move(done));
              });
          if (!chosen) return CommandResult::success(nullptr);
          std::string path = withoutTrailingSlash(*chosen);
          try {
            // One file was named, so the grant is not recursive.
            env.scope.allow(path, false);
          } catch (const FsScopeError& e) {
            return CommandResult::failure("The chosen path could not be opened to the file-system services: " +
                                          std::string(e.what()));
          }
          return CommandResult::success(path);
        } else if constexpr (std::is_same_v<T, MessageDialogCommand>) {
          return CommandResult::success(runMessageDialog(c.options, env));
        } else {
          // What is left is AskDialogCommand, whose labels this branch uses. okLabel must stay
          // first, since position 0 is what counts as agreement.
          platform::MessageDialogRequest request;
          request.title = titleOrProduct(c.options.title, env);
          request.message = c.options.message;
          request.kind = messageKindFromType(c.options.type);
          request.buttons = {c.okLabel, c.cancelLabel};
          return CommandResult::success(showMessage(std::move(request), env) == 0);
        }
      },
      command);
}

}  // namespace kestrelwood
