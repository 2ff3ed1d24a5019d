/*
 * Routes a module name and its message to the parser of that service, and later runs the typed
 * result. parseNativeCommand gives back either a NativeCommand variant or a refusal.
 * runNativeCommand picks the service function from the type the variant holds, so no names are
 * compared when the command runs.
 */
#include "shell/core/bridge/native_command.hpp"

#include "shell/core/bridge/refusal_texts.hpp"

namespace kestrelwood {

namespace {

// Lifts one service's parse result into the common one. The caller names Command, and Module is
// deduced; a refusal passes through unchanged.
template <class Command, class Module>
Parsed<NativeCommand> widen(Parsed<Module> parsed) {
  if (auto* refusal = std::get_if<CommandRefusal>(&parsed)) return *refusal;
  return NativeCommand{std::in_place_type<Command>, std::move(std::get<Module>(parsed))};
}

}  // namespace

Parsed<NativeCommand> parseNativeCommand(std::string_view module, const nlohmann::json& message) noexcept {
  try {
    if (!message.is_object()) return CommandRefusal{std::string(refusal::kMalformedMessage)};
    const auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) return CommandRefusal{std::string(refusal::kMalformedMessage)};
    const std::string name = cmd->get<std::string>();

    // Module names must match exactly, including case. They are literals here; the modules list of
    // the configuration is not consulted.
    if (module == "Dialog") return widen<DialogCommand>(parseDialogCommand(name, message));
    if (module == "Shell") return widen<ShellCommand>(parseShellCommand(name, message));
    if (module == "Fs") return widen<FsCommand>(parseFsCommand(name, message));
    if (module == "App") return widen<AppCommand>(parseAppCommand(name, message));
    if (module == "Window") return widen<WindowCommand>(parseWindowCommand(name, message));
    if (module == "Event") return widen<EventCommand>(parseEventCommand(name, message));
    if (module == "Notification") return widen<NotificationCommand>(parseNotificationCommand(name, message));
    return CommandRefusal{std::string(refusal::kUnknownModule)};
  } catch (...) {
    // Whatever exception reaches this point becomes the fixed text, so its details stay out of the
    // refusal.
    return CommandRefusal{std::string(refusal::kMalformedMessage)};
  }
}

CommandResult runNativeCommand(const NativeCommand& command, ServiceEnv& env) {
  return std::visit(
      [&](const auto& c) -> CommandResult {
        using T = std::decay_t<decltype(c)>;
        // The final else takes the one remaining type, NotificationCommand; an alternative added
        // to NativeCommand needs its own branch before it.
        if constexpr (std::is_same_v<T, DialogCommand>) return runDialogCommand(c, env);
        else if constexpr (std::is_same_v<T, ShellCommand>) return runShellCommand(c, env);
        else if constexpr (std::is_same_v<T, FsCommand>) return runFsCommand(c, env.scope);
        else if constexpr (std::is_same_v<T, AppCommand>) return runAppCommand(c, env);
        else if constexpr (std::is_same_v<T, WindowCommand>) return runWindowCommand(c, env);
        else if constexpr (std::is_same_v<T, EventCommand>) return runEventCommand(c, env);
        else return runNotificationCommand(c);
      },
      command);
}

}  // namespace kestrelwood
