#pragma once
// Runs the check command in this process with its two streams captured, and
// the providers the tests hand it: the offline rules, or small fakes.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "service/check/check_command.hpp"
#include "service/core/review_error.hpp"
#include "service/core/rules/local_provider.hpp"

namespace kestrelwood::check::testing {

struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string readAll(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

/// Runs `command(out, err)`, one of the subcommands, with both streams captured.
template <typename Command>
CommandResult captureStreams(Command command) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  CommandResult result;
  result.status = command(out, err);
  result.out = readAll(out);
  result.err = readAll(err);
  return result;
}

inline CommandResult runCommand(const std::vector<std::string>& args, const ProviderFactory& factory) {
  return captureStreams([&](std::FILE* out, std::FILE* err) { return runCheckCommand(args, factory, out, err); });
}

/// The offline rules alone, as the test runner program has them.
inline CheckProviders offlineOnly() {
  CheckProviders made;
  made.providers.push_back(rules::makeLocalProvider());
  return made;
}

/// A provider that fails every review the way an AI provider does.
class FailingProvider : public review::Provider {
 public:
  std::string type() const override { return "flaky"; }
  std::string name() const override { return "Flaky model"; }
  bool available() const override { return available_; }
  review::ProviderResult review(const review::ReviewInput&) override {
    throw review::ReviewError(review::ErrorKind::ProviderFailure,
                              "The model did not answer within 270 seconds.\nIts last output:\nthinking...\n");
  }
  bool available_ = true;
};

}  // namespace kestrelwood::check::testing
