#pragma once
// The Event module: the page registers handlers for named events and emits
// events to them.
//
//   listen   { event, handler: u32 }   → listener id (u32)
//   unlisten { event, eventId: u32 }   → null
//   emit     { event, payload? }       → null
// Emitting calls window["_" + handler]({ event, id, payload }) in the page
// for every listener of the event, through the same script as an answer.
// Event names hold only letters, digits and "-", "/", ":", "_".
#include <cstdint>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "shell/core/bridge/command_result.hpp"
#include "shell/core/services/service_env.hpp"

namespace kestrelwood {

struct ListenCommand {
  std::string event;
  std::uint32_t handler;
};
struct UnlistenCommand {
  std::string event;
  std::uint32_t id;
};
struct EmitCommand {
  std::string event;
  nlohmann::json payload;
};
using EventCommand = std::variant<ListenCommand, UnlistenCommand, EmitCommand>;

Parsed<EventCommand> parseEventCommand(const std::string& name, const nlohmann::json& message);
CommandResult runEventCommand(const EventCommand& command, ServiceEnv& env);

}  // namespace kestrelwood
