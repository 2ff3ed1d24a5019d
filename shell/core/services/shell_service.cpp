#include "shell/core/services/shell_service.hpp"

#include <algorithm>
#include <cctype>

#include "shell/core/bridge/message_fields.hpp"
#include "shell/core/bridge/refusal_texts.hpp"
#include "shell/core/hosting/percent_decode.hpp"

namespace kestrelwood {

namespace {

constexpr std::string_view kMailScheme = "mailto:";

bool holdsControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

std::string lowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

/// True when a mail link asks the mail program for something beyond a
/// draft: an attachment (several mail programs attach any local file a
/// "mailto:?attach=/path" names), or a line break in its addresses or a
/// header field, which can add header lines such as "Bcc:". Line breaks are
/// fine in the body, where they are the usual way to write paragraphs.
bool mailLinkReachesBeyondADraft(std::string_view link) {
  std::string_view rest = link.substr(kMailScheme.size());
  const auto question = rest.find('?');
  if (holdsControlCharacter(percentDecode(rest.substr(0, question)))) return true;
  if (question == std::string_view::npos) return false;
  // Fields are split at "&"; "?" and ";" split too, as some mail programs
  // read them so, and a name hidden behind them must not slip through.
  std::string_view fields = rest.substr(question + 1);
  while (true) {
    const auto amp = fields.find_first_of("&?;");
    const std::string_view field = fields.substr(0, amp);
    const auto equals = field.find('=');
    const std::string name = lowerAscii(percentDecode(field.substr(0, equals)));
    const std::string value =
        equals == std::string_view::npos ? std::string() : percentDecode(field.substr(equals + 1));
    if (name.starts_with("attach") || holdsControlCharacter(name)) return true;
    if (name != "body" && holdsControlCharacter(value)) return true;
    if (amp == std::string_view::npos) return false;
    fields.remove_prefix(amp + 1);
  }
}

}  // namespace

std::optional<std::string> linkRefusal(const LinkOpeningRules& rules, std::string_view link) {
  if (!rules.allows(link)) return "Only web, mail and telephone links may be opened.";
  if (holdsControlCharacter(link)) return "A link may not hold control characters.";
  if (link.starts_with(kMailScheme) && mailLinkReachesBeyondADraft(link))
    return "A mail link may not name attachments or add header lines.";
  return std::nullopt;
}

Parsed<ShellCommand> parseShellCommand(const std::string& name, const nlohmann::json& message) {
  if (name != "open") return CommandRefusal{std::string(refusal::kRefusedCommand)};
  // Choosing the program that opens the link would start a program.
  if (message.contains("with") && !message["with"].is_null())
    return CommandRefusal{std::string(refusal::kRefusedCommand)};
  try {
    return ShellOpenCommand{requiredString(message, "path")};
  } catch (const MalformedMessage& e) {
    return CommandRefusal{"Invalid open message: " + std::string(e.what())};
  }
}

CommandResult runShellCommand(const ShellCommand& command, ServiceEnv& env) {
  if (auto refused = linkRefusal(env.settings.linkRules, command.link)) return CommandResult::failure(*refused);
  const bool opened = env.gate.call<bool>(
      [link = command.link](platform::Platform& p, platform::Window*, std::function<void(bool)> done) {
        done(p.openUri(link));
      });
  if (!opened) return CommandResult::failure("The link could not be opened.");
  return CommandResult::success(nullptr);
}

}  // namespace kestrelwood
