/*
 * Turns a named page message into a typed command, then runs it against the shared listener
 * registry. Bad fields come back from parsing as a refusal value, so the run step starts from a
 * complete command. Emitting posts one script per listener to the window.
 */
#include "shell/core/services/event_service.hpp"

#include "shell/core/bridge/answer_script.hpp"
#include "shell/core/bridge/message_fields.hpp"
#include "shell/core/bridge/refusal_texts.hpp"
#include "shell/core/config/window_label.hpp"

namespace kestrelwood {

namespace {

std::string eventName(const nlohmann::json& message) {
  std::string event = requiredString(message, "event");
  // Event names follow the same rule as window labels.
  if (!isValidWindowLabel(event))
    throw MalformedMessage("`event` may hold only letters, digits and \"-\", \"/\", \":\", \"_\".");
  return event;
}

}  // namespace

Parsed<EventCommand> parseEventCommand(const std::string& name, const nlohmann::json& message) {
  try {
    if (name == "listen") return ListenCommand{eventName(message), requiredU32(message, "handler")};
    if (name == "unlisten") return UnlistenCommand{eventName(message), requiredU32(message, "eventId")};
    if (name == "emit") {
      const auto payload = message.find("payload");
      // A missing payload becomes JSON null, so the object handed to a handler has the field
      // either way.
      return EmitCommand{eventName(message), payload == message.end() ? nlohmann::json() : *payload};
    }
  } catch (const MalformedMessage& e) {
    return CommandRefusal{"Invalid " + name + " message: " + e.what()};
  }
  return CommandRefusal{std::string(refusal::kRefusedCommand)};
}

CommandResult runEventCommand(const EventCommand& command, ServiceEnv& env) {
  if (const auto* listen = std::get_if<ListenCommand>(&command))
    return CommandResult::success(env.events.listen(listen->event, listen->handler));
  if (const auto* unlisten = std::get_if<UnlistenCommand>(&command)) {
    // The result is dropped: an id that is not registered answers null just as a real removal
    // does.
    env.events.unlisten(unlisten->event, unlisten->id);
    return CommandResult::success(nullptr);
  }
  const auto& emit = std::get<EmitCommand>(command);
  for (const auto& listener : env.events.listeners(emit.event)) {
    std::string script =
        answerScript(listener.handler, {{"event", emit.event}, {"id", listener.id}, {"payload", emit.payload}});
    // The closure owns its script, so it needs neither the command nor the registry when it runs.
    // With no window at that time the event is dropped silently.
    env.gate.post([script = std::move(script)](platform::Platform&, platform::Window* window) {
      if (window) window->evaluateScript(script);
    });
  }
  return CommandResult::success(nullptr);
}

}  // namespace kestrelwood
