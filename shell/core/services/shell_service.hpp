#pragma once
// The Shell module: opens a web, mail or telephone link with the desktop's
// default handler, only when it matches the link-opening pattern. Starting
// programs and talking to them is refused.
//
//   open { path: string } → null
#include <string>

#include <nlohmann/json.hpp>

#include "shell/core/bridge/command_result.hpp"
#include "shell/core/services/service_env.hpp"

namespace kestrelwood {

struct ShellOpenCommand {
  std::string link;
};
using ShellCommand = ShellOpenCommand;

Parsed<ShellCommand> parseShellCommand(const std::string& name, const nlohmann::json& message);
CommandResult runShellCommand(const ShellCommand& command, ServiceEnv& env);

}  // namespace kestrelwood
