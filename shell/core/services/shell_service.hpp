#pragma once
// The Shell module: opens a web, mail or telephone link with the desktop's
// default handler (the link is its one argument; no shell is involved), only
// when it matches the link-opening pattern, holds no control character, and,
// for a mail link, names no attachment and adds no header line. Starting
// programs and talking to them is refused.
//
//   open { path: string } → null
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/core/bridge/command_result.hpp"
#include "shell/core/config/link_rules.hpp"
#include "shell/core/services/service_env.hpp"

namespace kestrelwood {

struct ShellOpenCommand {
  std::string link;
};
using ShellCommand = ShellOpenCommand;

/// The text the page receives when `link` may not be opened; nullopt when it
/// may.
std::optional<std::string> linkRefusal(const LinkOpeningRules& rules, std::string_view link);

Parsed<ShellCommand> parseShellCommand(const std::string& name, const nlohmann::json& message);
CommandResult runShellCommand(const ShellCommand& command, ServiceEnv& env);

}  // namespace kestrelwood
