#include "service/providers/linters/linter_run.hpp"

#include <algorithm>
#include <system_error>

#include "service/core/review_error.hpp"
#include "service/providers/process/child_process.hpp"

namespace kestrelwood::providers {
namespace {

LinterOutcome missing(const std::string& tool, const std::string& what) {
  return {{}, tool + " " + what + "; its findings are missing."};
}

std::string secondsText(std::chrono::seconds limit) {
  const auto count = limit.count();
  return std::to_string(count) + (count == 1 ? " second" : " seconds");
}

}  // namespace

LinterOutcome runLinter(const LinterCommand& command, const std::string& executable, const std::string& folder,
                        std::chrono::seconds timeLimit, std::stop_token stop) {
  ChildProcessRequest request;
  request.executable = executable;
  request.arguments = command.options;
  for (const auto& file : command.files) request.arguments.push_back("./" + file);
  request.workingDirectory = folder;
  // A fixed locale keeps messages in the English the parsers expect and
  // lets the tools read UTF-8 files whatever the service was started with.
  request.environmentChanges = {"LC_ALL=C.UTF-8", "NO_COLOR=1"};
  request.deadline = std::chrono::steady_clock::now() + timeLimit;
  request.outputLimit = kLinterOutputLimit;
  request.stop = std::move(stop);

  ChildProcessResult result;
  try {
    result = runChildProcess(request);
  } catch (const std::system_error&) {
    return missing(command.tool, "could not be started");
  }
  if (result.cancelled) throw review::cancelled();
  if (result.timedOut) return missing(command.tool, "did not finish within " + secondsText(timeLimit));
  if (result.signal != 0) return missing(command.tool, "was ended by signal " + std::to_string(result.signal));
  const auto& accepted = command.successStatuses;
  if (std::find(accepted.begin(), accepted.end(), result.exitStatus) == accepted.end())
    return missing(command.tool, "exited with status " + std::to_string(result.exitStatus));
  if (command.failsOnStandardError && !isBlankOutput(result.standardError))
    return missing(command.tool, "reported an error");
  if (result.outputTruncated) return missing(command.tool, "printed more than the reviewer reads");

  auto problems = command.parse(command.readsStandardError ? result.standardError : result.standardOutput);
  if (!problems) return missing(command.tool, "printed output the reviewer could not read");
  return {std::move(*problems), std::nullopt};
}

}  // namespace kestrelwood::providers
