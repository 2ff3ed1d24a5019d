#pragma once
// The App module: the application's version and name. Showing and hiding the
// application is refused.
//
//   getAppVersion {} → "0.1.0"
//   getAppName    {} → "Kestrelwood"
#include <string>

#include <nlohmann/json.hpp>

#include "shell/core/bridge/command_result.hpp"
#include "shell/core/services/service_env.hpp"

namespace kestrelwood {

enum class AppCommand { Version, Name };

Parsed<AppCommand> parseAppCommand(const std::string& name, const nlohmann::json& message);
CommandResult runAppCommand(AppCommand command, const ServiceEnv& env);

}  // namespace kestrelwood
