#pragma once
// The command line of kestrelwood-review, parsed without side effects:
//   kestrelwood-review [--port N] [--allow-origin ORIGIN]... [--help] [--version]
// Options may also be written --port=N and --allow-origin=ORIGIN.
#include <string>
#include <string_view>
#include <vector>

namespace kestrelwood::http {

inline constexpr std::string_view kProgramName = "kestrelwood-review";
inline constexpr int kDefaultPort = 3030;

struct ServiceOptions {
  int port = kDefaultPort;
  /// Origins allowed besides the page's own, for page development.
  std::vector<std::string> extraOrigins;
};

struct CommandLine {
  enum class Action { Serve, ShowHelp, ShowVersion, Fail };
  Action action = Action::Serve;
  ServiceOptions options;
  /// For Fail: what is wrong, one line without the program name.
  std::string error;
};

/// `args` are the arguments after the program name. --help and --version
/// win as soon as they are met; the first bad option or value fails.
CommandLine parseCommandLine(const std::vector<std::string>& args);

/// The text --help prints: how to run the service, what it serves, the options.
std::string usageText();

/// "kestrelwood-review 0.1.0".
std::string versionText();

}  // namespace kestrelwood::http
