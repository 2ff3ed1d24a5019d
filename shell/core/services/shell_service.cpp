#include "shell/core/services/shell_service.hpp"

#include "shell/core/bridge/message_fields.hpp"
#include "shell/core/bridge/refusal_texts.hpp"

namespace kestrelwood {

Parsed<ShellCommand> parseShellCommand(const std::string& name, const nlohmann::json& message) {
  if (name != "open") return CommandRefusal{std::string(refusal::kRefusedCommand)};
  // Choosing the program that opens the link would start a program.
  if (message.contains("with") && !message["with"].is_null())
    return CommandRefusal{std::string(refusal::kRefusedCommand)};
  try {
    return ShellOpenCommand{requiredString(message, "path")};
  } catch (const MalformedMessage& e) {
    return CommandRefusal{"Invalid open message: " + std::string(e.what())};
  }
}

CommandResult runShellCommand(const ShellCommand& command, ServiceEnv& env) {
  if (!env.settings.linkRules.allows(command.link))
    return CommandResult::failure("Only web, mail and telephone links may be opened.");
  const bool opened = env.gate.call<bool>(
      [link = command.link](platform::Platform& p, platform::Window*, std::function<void(bool)> done) {
        done(p.openUri(link));
      });
  if (!opened) return CommandResult::failure("The link could not be opened.");
  return CommandResult::success(nullptr);
}

}  // namespace kestrelwood
