// Process entry: builds the application from its compiled-in context and
// hands the main thread to the event loop. Any failure before the loop runs
// is fatal: the report goes to standard error and the status is 101.
#include <exception>
#include <iostream>
#include <source_location>

#include "shell/app/fatal_report.hpp"
#include "shell/app/shell_app.hpp"
#include "shell/core/config/app_context.hpp"
#include "shell/platform/platform.hpp"

int main() {
  using namespace kestrelwood;
  try {
    std::unique_ptr<ShellApp> app = buildApp(makeAppContext(), &platform::createPlatform);
    return runApp(*app);
  } catch (const std::exception& error) {
    writeFatalReport(std::cerr, error, std::source_location::current());
    return kFatalExitStatus;
  }
}
