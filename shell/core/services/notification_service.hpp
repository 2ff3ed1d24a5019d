#pragma once
// The Notification module: permission is never granted, and showing a
// notification is refused.
//
//   isPermissionGranted {} → false
//   requestPermission   {} → "denied"
#include <string>

#include <nlohmann/json.hpp>

#include "shell/core/bridge/command_result.hpp"

namespace kestrelwood {

enum class NotificationCommand { IsPermissionGranted, RequestPermission };

Parsed<NotificationCommand> parseNotificationCommand(const std::string& name, const nlohmann::json& message);
CommandResult runNotificationCommand(NotificationCommand command);

}  // namespace kestrelwood
