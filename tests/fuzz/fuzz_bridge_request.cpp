// The bridge's request parser and the native-command parser on any text:
// never a crash or an escaping exception; a parsed request is an object whose
// `cmd`, `callback` and `error` are what the request record says; texts over
// the size limit are always refused; a command parse gives a command or a
// refusal with a text.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "shell/core/bridge/bridge_protocol.hpp"
#include "shell/core/bridge/bridge_request.hpp"
#include "shell/core/bridge/native_command.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace kestrelwood;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = parseBridgeRequest(text);

  if (const auto* failure = std::get_if<BridgeParseFailure>(&parsed)) {
    FUZZ_CHECK(!failure->reason.empty(), "a refusal says why");
    return 0;
  }
  FUZZ_CHECK(size <= kMaxBridgeRequestBytes, "oversized texts are refused");
  const BridgeRequest& request = std::get<BridgeRequest>(parsed);
  const nlohmann::json& fields = request.fields;
  FUZZ_CHECK(fields.is_object(), "a request is an object");
  FUZZ_CHECK(fields.contains("cmd") && fields["cmd"].is_string() && fields["cmd"].get<std::string>() == request.cmd,
             "cmd is the object's string field");
  for (const char* id : {"callback", "error"}) {
    FUZZ_CHECK(fields.contains(id) && fields[id].is_number_integer() && fields[id].get<std::int64_t>() >= 0 &&
                   fields[id].get<std::int64_t>() <= 0xFFFFFFFFll,
               "callback ids are unsigned 32-bit integers");
  }
  FUZZ_CHECK(fields["callback"].get<std::uint32_t>() == request.callback, "callback id as sent");
  FUZZ_CHECK(fields["error"].get<std::uint32_t>() == request.error, "error id as sent");
  const auto key = fields.find(kKeyField);
  FUZZ_CHECK(request.key.has_value() == (key != fields.end() && key->is_string()), "the key only when a string");

  // Whatever the module and message, the command parser answers without
  // throwing (it is noexcept: an escaping exception would end the process).
  const auto module = fields.find(kModuleField);
  const auto message = fields.find("message");
  const std::string moduleName = module != fields.end() && module->is_string() ? module->get<std::string>() : "";
  const nlohmann::json& messageValue = message != fields.end() ? *message : nlohmann::json();
  for (std::string_view name :
       {std::string_view(moduleName), std::string_view("Dialog"), std::string_view("Shell"), std::string_view("Fs"),
        std::string_view("App"), std::string_view("Window"), std::string_view("Event"),
        std::string_view("Notification")}) {
    auto command = parseNativeCommand(name, messageValue);
    if (const auto* refusal = std::get_if<CommandRefusal>(&command))
      FUZZ_CHECK(!refusal->text.empty(), "a refused command says why");
  }
  return 0;
}
