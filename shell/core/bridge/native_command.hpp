#pragma once
// A request's module and `message`, parsed together into one typed command
// of the built-in services.
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "shell/core/bridge/command_result.hpp"
#include "shell/core/services/app_service.hpp"
#include "shell/core/services/dialog_service.hpp"
#include "shell/core/services/event_service.hpp"
#include "shell/core/services/fs_service.hpp"
#include "shell/core/services/notification_service.hpp"
#include "shell/core/services/service_env.hpp"
#include "shell/core/services/shell_service.hpp"
#include "shell/core/services/window_service.hpp"

namespace kestrelwood {

using NativeCommand = std::variant<DialogCommand, ShellCommand, FsCommand, AppCommand, WindowCommand, EventCommand,
                                   NotificationCommand>;

/// `message` must be an object whose string `cmd` names the command. An
/// unknown module, a refused command or a malformed message is a refusal.
/// Never throws.
Parsed<NativeCommand> parseNativeCommand(std::string_view module, const nlohmann::json& message) noexcept;

/// Runs the command on the calling (worker) thread. Throws ShellClosing when
/// the shell closes while the command waits for the main thread.
CommandResult runNativeCommand(const NativeCommand& command, ServiceEnv& env);

}  // namespace kestrelwood
