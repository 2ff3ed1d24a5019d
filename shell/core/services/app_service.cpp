/*
 * Answers two read-only queries from the settings: parsing maps a name to a command or a refusal
 * without looking at the message, and running it picks the matching string.
 */
#include "shell/core/services/app_service.hpp"

#include "shell/core/bridge/refusal_texts.hpp"

namespace kestrelwood {

Parsed<AppCommand> parseAppCommand(const std::string& name, const nlohmann::json&) {
  if (name == "getAppVersion") return AppCommand::Version;
  if (name == "getAppName") return AppCommand::Name;
  return CommandRefusal{std::string(refusal::kRefusedCommand)};
}

CommandResult runAppCommand(AppCommand command, const ServiceEnv& env) {
  return CommandResult::success(command == AppCommand::Version ? env.settings.version : env.settings.productName);
}

}  // namespace kestrelwood
