/*
 * Answers the page's permission questions with a fixed no, without asking the platform. Parsing
 * looks only at the command name and ignores the message body; a name other than the two known
 * ones is refused.
 */
#include "shell/core/services/notification_service.hpp"

#include "shell/core/bridge/refusal_texts.hpp"

namespace kestrelwood {

Parsed<NotificationCommand> parseNotificationCommand(const std::string& name, const nlohmann::json&) {
  if (name == "isPermissionGranted") return NotificationCommand::IsPermissionGranted;
  if (name == "requestPermission") return NotificationCommand::RequestPermission;
  return CommandRefusal{std::string(refusal::kRefusedCommand)};
}

CommandResult runNotificationCommand(NotificationCommand command) {
  if (command == NotificationCommand::IsPermissionGranted) return CommandResult::success(false);
  return CommandResult::success("denied");
}

}  // namespace kestrelwood
