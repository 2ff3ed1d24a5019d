/*
 * Turns the argument list into a CommandLine value in one left-to-right pass, and supplies the
 * help and version texts. The parser neither prints nor exits: it records the outcome as an
 * action, with an error text on failure, and leaves acting on it to the caller. An option's value
 * goes through a checker in the unnamed namespace before it is stored, so the options hold only a
 * port within range and origins of the accepted shape. The port checker also judges the port
 * inside an origin.
 */
#include "service/server/command_line.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

namespace kestrelwood::http {
namespace {

std::optional<int> parsePort(std::string_view text) {
  // These checks keep std::stoi from throwing: one to five digits make at most 99999. Signs and
  // blanks are refused, leading zeros are not, so "00080" gives 80, while "65536" gets past here
  // and fails the range check.
  if (text.empty() || text.size() > 5 ||
      !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
    return std::nullopt;
  const int port = std::stoi(std::string(text));
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

/// Whether `text` is an origin as a browser sends it: scheme "://" host with
/// an optional ":port", and nothing after (no path, not even a "/"). "*" and
/// "null" are not origins one can allow.
bool looksLikeOrigin(std::string_view text) {
  const auto separator = text.find("://");
  // A separator at 0, as in "://host", means an empty scheme; returning here is what allows
  // scheme.front() below.
  if (separator == std::string_view::npos || separator == 0) return false;
  const auto scheme = text.substr(0, separator);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front())) ||
      !std::all_of(scheme.begin(), scheme.end(),
                   [](unsigned char c) { return std::isalnum(c) != 0 || c == '+' || c == '-' || c == '.'; }))
    return false;
  auto authority = text.substr(separator + 3);
  const auto colon = authority.rfind(':');
  // A ']' after the last colon means the colon belongs to a bracketed IPv6 address: "[::1]" is all
  // host, while "[::1]:5173" splits into "[::1]" and 5173. A colon with nothing after it is
  // refused, because parsePort rejects empty text.
  if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    if (!parsePort(authority.substr(colon + 1))) return false;
    authority = authority.substr(0, colon);
  }
  return !authority.empty() && std::none_of(authority.begin(), authority.end(), [](unsigned char c) {
    return c <= 0x20 || c >= 0x7f || c == '/' || c == '?' || c == '#' || c == '@';
  });
}

}  // namespace

// Arguments are judged strictly in order: "--help --port 0" shows the help, "--port 0 --help"
// fails. A repeated --port replaces the earlier one, whereas origins add up.
CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine result;
  const auto fail = [&result](std::string error) {
    result.action = CommandLine::Action::Fail;
    result.error = std::move(error);
    return result;
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      result.action = CommandLine::Action::ShowHelp;
      return result;
    }
    if (arg == "--version") {
      result.action = CommandLine::Action::ShowVersion;
      return result;
    }

    // --name VALUE or --name=VALUE for the two options that take a value.
    const auto equals = arg.find('=');
    // Without '=', `equals` is npos and the name is the whole argument.
    const std::string name = arg.substr(0, equals);
    if (name != "--port" && name != "--allow-origin") return fail("unknown option '" + arg + "'");
    std::string value;
    if (equals != std::string::npos) {
      // "--port=" yields an empty value, which the checker refuses; it does not fall through to
      // the next argument.
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is consumed whatever it looks like, so "--port --help" fails with
      // "--help" as the bad port.
      value = args[++i];
    } else {
      return fail(name + " needs a value");
    }

    if (name == "--port") {
      const auto port = parsePort(value);
      if (!port) return fail("--port needs a number from 1 to 65535, not '" + value + "'");
      result.options.port = *port;
    } else {
      if (!looksLikeOrigin(value))
        return fail("--allow-origin needs an origin such as http://localhost:5173, not '" + value + "'");
      result.options.extraOrigins.push_back(value);
    }
  }
  return result;
}

// The default port and the option names are spelled out in this text, so a change to kDefaultPort
// or to the accepted options must be repeated here.
std::string usageText() {
  return "Usage: kestrelwood-review [--port N] [--allow-origin ORIGIN]... [--help] [--version]\n"
         "       kestrelwood-review check --repo DIR --base BRANCH [options]   (see check --help)\n"
         "       kestrelwood-review rules [--format text|json]\n"
         "       kestrelwood-review config --repo DIR [--target BRANCH]\n"
         "       kestrelwood-review dismissed --repo DIR\n"
         "\n"
         "The local review service of Kestrelwood. Start it in a terminal and leave it\n"
         "running while you use the Kestrelwood window; stop it with Ctrl+C.\n"
         "\n"
         "It listens on http://127.0.0.1:3030 (this machine only) and answers the\n"
         "Kestrelwood page with JSON: GET /health, GET /providers, POST /validate-repo,\n"
         "POST /branches, POST /review and POST /apply-suggestion (and POST /dismiss and\n"
         "/undismiss, which a repository's reviews then honour). Requests from other\n"
         "web pages are refused. Each request is logged as one line on standard error.\n"
         "\n"
         "Reviewers: the claude, gemini and codex tools when signed in, Ollama, an\n"
         "OpenAI-compatible endpoint or the Anthropic API when configured in\n"
         "~/.config/kestrelwood/review.json, and the offline rules with the installed\n"
         "linters. `check` runs one review without the server, for pipelines;\n"
         "`rules` lists the offline rules and what other scanners call them;\n"
         "`dismissed` lists the findings a repository's reviews leave out.\n"
         "\n"
         "Options:\n"
         "  --port N               listen on 127.0.0.1:N instead of 3030\n"
         "  --allow-origin ORIGIN  also accept requests from the web page at ORIGIN,\n"
         "                         written as the browser sends it, e.g.\n"
         "                         http://localhost:5173 (page development; repeatable)\n"
         "  --help                 print this help and exit\n"
         "  --version              print the version and exit\n";
}

std::string versionText() { return std::string(kProgramName) + " " + KESTRELWOOD_VERSION; }

}  // namespace kestrelwood::http
