// kestrelwood-review: the local review service. Reads the command line,
// builds the endpoints and serves them on 127.0.0.1 until SIGINT or SIGTERM,
// then ends with status 0. A bad command line ends with 2, a port that
// cannot be bound (or a service that cannot be built) with 1.
// `kestrelwood-review check ...` runs one review for a pipeline instead;
// `kestrelwood-review rules` lists the offline reviewer's rules;
// `kestrelwood-review config` prints a repository's settings in force;
// `kestrelwood-review dismissed` lists a repository's dismissed findings.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "service/check/check_command.hpp"
#include "service/check/config_command.hpp"
#include "service/check/dismissed_command.hpp"
#include "service/check/rules_command.hpp"
#include "service/core/api/review_service_api.hpp"
#include "service/server/command_line.hpp"
#include "service/server/review_server.hpp"
#include "service/providers/provider_catalog.hpp"

namespace {

using namespace kestrelwood;

/// Every shipped provider, from the settings file and the environment; what
/// is wrong with the settings goes to standard error (never a key).
providers::ProviderCatalog shippedProviders() {
  const auto settings = providers::loadServiceSettings();
  for (const auto& warning : settings.warnings) std::fprintf(stderr, "%s: %s\n", http::kProgramName.data(), warning.c_str());
  return providers::makeShippedProviders(settings);
}

int serve(const http::ServiceOptions& options) {
  // The stop signals are blocked in every thread (all are started after
  // this) and taken by one waiting thread, so no handler runs at an
  // arbitrary point of a request.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A client that hangs up mid-answer must not end the process.
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<api::ServiceApi> api;
  try {
    auto catalog = shippedProviders();
    api = api::makeReviewServiceApi(std::move(catalog.providers), std::move(catalog.autoOrder));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: cannot start: %s\n", http::kProgramName.data(), error.what());
    return 1;
  }

  http::ServerOptions serverOptions;
  serverOptions.port = options.port;
  serverOptions.extraOrigins = options.extraOrigins;
  serverOptions.acceptActivationSocket = true;  // the systemd user socket, when it started us
  http::ReviewServer server(*api, serverOptions);
  try {
    server.bind();
  } catch (const http::ListenError& error) {
    std::fprintf(stderr, "%s: %s\n", http::kProgramName.data(), error.what());
    return 1;
  }
  std::fprintf(stderr, "%s listening on http://127.0.0.1:%d\n", http::versionText().c_str(), server.port());

  std::thread signalWaiter([&server, &stopSignals] {
    int signalNumber = 0;
    sigwait(&stopSignals, &signalNumber);
    server.stop();
  });
  const bool drained = server.serve();
  // When serve() ended without a signal, wake the waiter; a signal sent to a
  // waiter that has already taken one stays pending and is dropped with it.
  pthread_kill(signalWaiter.native_handle(), SIGTERM);
  signalWaiter.join();

  if (!drained) {
    // Requests still run on threads that use the server and the api: end
    // the process without destroying them under those threads.
    std::fprintf(stderr, "%s: stopped with requests still running\n", http::kProgramName.data());
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "check") {
    signal(SIGPIPE, SIG_IGN);
    return check::runCheckCommand(
        std::vector<std::string>(argv + 2, argv + argc),
        [] {
          auto catalog = shippedProviders();
          return check::CheckProviders{std::move(catalog.providers), std::move(catalog.autoOrder)};
        },
        stdout, stderr);
  }
  if (argc > 1 && std::string_view(argv[1]) == "rules")
    return check::runRulesCommand(std::vector<std::string>(argv + 2, argv + argc), stdout, stderr);
  if (argc > 1 && std::string_view(argv[1]) == "config")
    return check::runConfigCommand(std::vector<std::string>(argv + 2, argv + argc), stdout, stderr);
  if (argc > 1 && std::string_view(argv[1]) == "dismissed")
    return check::runDismissedCommand(std::vector<std::string>(argv + 2, argv + argc), stdout, stderr);
  const http::CommandLine commandLine = http::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (commandLine.action) {
    case http::CommandLine::Action::ShowHelp:
      std::fputs(http::usageText().c_str(), stdout);
      return 0;
    case http::CommandLine::Action::ShowVersion:
      std::puts(http::versionText().c_str());
      return 0;
    case http::CommandLine::Action::Fail:
      std::fprintf(stderr, "%s: %s (try --help)\n", http::kProgramName.data(), commandLine.error.c_str());
      return 2;
    case http::CommandLine::Action::Serve:
      break;
  }
  return serve(commandLine.options);
}
