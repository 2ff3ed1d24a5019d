#include "shell/core/bridge/bridge.hpp"

#include <thread>

#include "shell/core/bridge/answer_script.hpp"
#include "shell/core/bridge/bridge_protocol.hpp"
#include "shell/core/bridge/bridge_request.hpp"
#include "shell/core/bridge/native_command.hpp"
#include "shell/core/bridge/refusal_texts.hpp"
#include "shell/core/bridge/startup_script.hpp"
#include "shell/core/hosting/page_origin.hpp"

namespace kestrelwood {

Bridge::Bridge(BridgeSettings settings, platform::Platform& platform, FsScope& scope, std::ostream& errorLog)
    : settings_(std::move(settings)),
      startupScript_(fillStartupScript(settings_.startupScriptTemplate.empty() ? embeddedStartupScriptTemplate()
                                                                               : settings_.startupScriptTemplate,
                                       settings_.key)),
      gate_(platform),
      scope_(scope),
      errorLog_(errorLog) {}

Bridge::~Bridge() { gate_.close(); }

void Bridge::attachWindow(platform::Window& window) { gate_.attachWindow(window); }

void Bridge::answer(std::uint32_t callbackId, const nlohmann::json& value) {
  gate_.post([script = answerScript(callbackId, value)](platform::Platform&, platform::Window* window) {
    if (window) window->evaluateScript(script);
  });
}

void Bridge::handleBridgeMessage(std::string_view text, std::string_view documentUrl) {
  auto parsed = parseBridgeRequest(text);
  if (const auto* failure = std::get_if<BridgeParseFailure>(&parsed)) {
    // The reason never quotes the text, which may carry the key.
    const std::string script = consoleErrorScript("Kestrelwood: a bridge request was refused: " + failure->reason + ".");
    gate_.post([script](platform::Platform&, platform::Window* window) {
      if (window) window->evaluateScript(script);
    });
    return;
  }
  const BridgeRequest& request = std::get<BridgeRequest>(parsed);

  if (!request.key || !settings_.key.matches(*request.key)) {
    errorLog_ << "Kestrelwood: dropped a bridge request without a valid bridge key" << std::endl;
    return;
  }
  if (request.cmd == kDocumentLoadedCommand) return;

  if (!isUnderOrigin(documentUrl, settings_.pageOrigin)) {
    answer(request.error, std::string(refusal::kForeignOrigin));
    return;
  }

  const auto module = request.fields.find(kModuleField);
  if (request.cmd != kServiceCommandWord || module == request.fields.end()) {
    answer(request.error, std::string(refusal::kNotAServiceRequest));
    return;
  }
  if (!module->is_string()) {
    answer(request.error, std::string(refusal::kUnknownModule));
    return;
  }
  const auto message = request.fields.find("message");
  auto command = parseNativeCommand(module->get<std::string>(),
                                    message == request.fields.end() ? nlohmann::json() : *message);
  if (const auto* refusal = std::get_if<CommandRefusal>(&command)) {
    answer(request.error, refusal->text);
    return;
  }

  if (!gate_.enterTask()) return;  // closing: nothing is answered any more
  ServiceEnv env{settings_, gate_, scope_, events_};
  try {
    std::thread([env, gate = gate_, command = std::get<NativeCommand>(std::move(command)),
                 success = request.callback, error = request.error]() mutable {
      try {
        CommandResult result;
        try {
          result = runNativeCommand(command, env);
        } catch (const ShellClosing&) {
          throw;
        } catch (const std::exception& e) {
          result = CommandResult::failure(e.what());
        }
        const std::string script = answerScript(result.ok ? success : error, result.value);
        gate.post([script](platform::Platform&, platform::Window* window) {
          if (window) window->evaluateScript(script);
        });
      } catch (...) {
        // ShellClosing, or a failure while handing the answer over: the
        // shell is going away, so nothing is answered.
      }
      gate.leaveTask();
    }).detach();
  } catch (const std::system_error&) {
    gate_.leaveTask();
    answer(request.error, std::string(refusal::kBusy));
  }
}

void Bridge::handleFilesDropped(const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    if (!scope_.allowDropped(path))
      errorLog_ << "Kestrelwood: a dropped item was not opened to the file-system services" << std::endl;
  }
}

}  // namespace kestrelwood
