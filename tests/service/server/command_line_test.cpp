// The command line of kestrelwood-review as a table of argument lists.
#include "service/server/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrelwood::http {
namespace {

using Action = CommandLine::Action;

// One row of the table. `args` holds no program name, so an empty list stands for a bare start.
// `port` and `origins` are compared whatever the action, so rows that fail or show help must state
// them too.
struct CommandLineCase {
  std::vector<std::string> args;
  Action action;
  int port;
  std::vector<std::string> origins;
  // Searched for as a substring, and only in Fail rows. The quotes around a rejected value are
  // part of the match: '0' does not match inside '80'.
  const char* errorMentions;  // for Fail: a piece of the one-line error
};

// Rows pin the left-to-right reading: `--port 9000 --version --bogus` answers the version with
// port 9000 and never complains about `--bogus`, while `--bogus --help` fails. A repeated port
// takes the last value, so 65535 then 4000 gives 4000.
const std::vector<CommandLineCase>& cases() {
  static const std::vector<CommandLineCase> table = {
      {{}, Action::Serve, 3030, {}, ""},
      {{"--port", "8080"}, Action::Serve, 8080, {}, ""},
      {{"--port=1"}, Action::Serve, 1, {}, ""},
      {{"--port", "65535", "--port", "4000"}, Action::Serve, 4000, {}, ""},
      {{"--allow-origin", "http://localhost:5173", "--allow-origin=http://[::1]:4173"},
       Action::Serve, 3030, {"http://localhost:5173", "http://[::1]:4173"}, ""},
      {{"--help"}, Action::ShowHelp, 3030, {}, ""},
      {{"--port", "9000", "--version", "--bogus"}, Action::ShowVersion, 9000, {}, ""},
      {{"--bogus", "--help"}, Action::Fail, 3030, {}, "'--bogus'"},
      {{"serve"}, Action::Fail, 3030, {}, "'serve'"},
      {{"--port"}, Action::Fail, 3030, {}, "--port needs a value"},
      {{"--port", "0"}, Action::Fail, 3030, {}, "'0'"},
      {{"--port", "65536"}, Action::Fail, 3030, {}, "'65536'"},
      {{"--port", "-1"}, Action::Fail, 3030, {}, "'-1'"},
      {{"--port", "80a"}, Action::Fail, 3030, {}, "'80a'"},
      {{"--port", "99999999999999999999"}, Action::Fail, 3030, {}, "--port"},
      {{"--port="}, Action::Fail, 3030, {}, "''"},
      {{"--allow-origin"}, Action::Fail, 3030, {}, "--allow-origin needs a value"},
      {{"--allow-origin", "http://localhost:5173/"}, Action::Fail, 3030, {}, "'http://localhost:5173/'"},
      {{"--allow-origin", "*"}, Action::Fail, 3030, {}, "'*'"},
      {{"--allow-origin", "null"}, Action::Fail, 3030, {}, "'null'"},
      {{"--allow-origin", "localhost:5173"}, Action::Fail, 3030, {}, "'localhost:5173'"},
      {{"--allow-origin", "http://"}, Action::Fail, 3030, {}, "'http://'"},
      {{"--allow-origin", "http://localhost:99999"}, Action::Fail, 3030, {}, "'http://localhost:99999'"},
  };
  return table;
}

TEST(CommandLine, ParsesEachArgumentListAsListed) {
  for (const auto& row : cases()) {
    std::string joined;
    // Brackets keep argument borders visible in a failure: `--port 80a` shows as [--port][80a].
    for (const auto& arg : row.args) joined += "[" + arg + "]";
    SCOPED_TRACE(joined);
    const CommandLine parsed = parseCommandLine(row.args);
    EXPECT_EQ(parsed.action, row.action);
    // A rejected port must not leak into the options: after 65536 the port is still 3030.
    EXPECT_EQ(parsed.options.port, row.port);
    EXPECT_EQ(parsed.options.extraOrigins, row.origins);
    if (row.action == Action::Fail) {
      EXPECT_NE(parsed.error.find(row.errorMentions), std::string::npos) << parsed.error;
      // The error has to stay on one line, without even a trailing newline.
      EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
    }
  }
}

TEST(CommandLine, VersionAndHelpSayWhatTheServiceIs) {
  EXPECT_EQ(versionText(), "kestrelwood-review 0.1.0");
  const std::string help = usageText();
  // The help text is checked by fragments, so its wording and layout may change as long as these
  // survive.
  for (const char* mention : {"--port N", "--allow-origin ORIGIN", "--help", "--version", "http://127.0.0.1:3030",
                              "/review", "Ctrl+C"})
    EXPECT_NE(help.find(mention), std::string::npos) << mention;
}

}  // namespace
}  // namespace kestrelwood::http
