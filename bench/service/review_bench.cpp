// The review service's benchmark driver, two modes:
//
//   review_bench [--provider TYPE] [--split] [--body] <repo> <base> <target>
//     runs one review through the service's api (POST /review, as the HTTP
//     layer would hand it over) and prints one JSON line:
//     {"ms", "jsonMs", "maxRssKb", "status", "suggestions", "summary", ...}.
//     `ms` is the handle() call, `jsonMs` turning its body into the text the
//     HTTP layer sends, `maxRssKb` the process's peak memory after it.
//     With --split, the review's parts are then timed on their own (processor
//     time, three times each, in the same process; "split": loading the change
//     set, the offline rules on it, freeing it, the whole handle() again),
//     with the change's counts. With --body the response body is printed first, on a
//     line of its own.
//
//   review_bench --measure -- <command> [args...]
//     runs the command as a child with its standard output drained through
//     a pipe, and prints {"wallMs", "maxRssKb", "userMs", "sysMs", "exitCode",
//     "outputBytes", "output"} from wait4: the same figures for any command,
//     so `git diff --stat` and a review driver started the same way compare
//     like for like. `output` is the child's last line (parsed when it is JSON).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "service/core/api/review_runner.hpp"
#include "service/core/api/review_service_api.hpp"
#include "service/core/repository/change_loader.hpp"
#include "service/core/review/project_template.hpp"
#include "service/core/rules/local_provider.hpp"

extern char** environ;

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double milliseconds(const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; }

int usage() {
  std::cerr << "usage: review_bench [--provider TYPE] [--split] [--body] <repo> <base> <target>\n"
               "       review_bench --measure -- <command> [args...]\n";
  return 2;
}

// ---------------------------------------------------------------- one review

struct ReviewOptions {
  std::string repo, base, target;
  std::string provider = "local";  // the offline rules: no model is called
  bool split = false;
  bool printBody = false;
};

/// Processor time of this process, in milliseconds: the parts below are timed
/// with it, so other work on the machine does not blur the split.
double processorMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

/// The review's parts, each timed on its own in this process (processor
/// time, median of `rounds`): loading the change set (libgit2), the offline
/// rules on it (template detection included), freeing it, and the whole
/// handle() call.
json timeParts(const ReviewOptions& options, kestrelwood::api::ServiceApi& api, const std::string& request,
               int rounds) {
  std::vector<double> load, rules, release, whole;
  json counts;
  for (int round = 0; round < rounds; ++round) {
    double start = processorMilliseconds();
    {
      const auto changes = kestrelwood::repository::loadChangeSet(options.repo, options.base, options.target,
                                                                  kestrelwood::api::reviewLimits());
      load.push_back(processorMilliseconds() - start);
      start = processorMilliseconds();
      const auto result = kestrelwood::rules::reviewOffline(changes, kestrelwood::review::detectTemplates(changes));
      rules.push_back(processorMilliseconds() - start);
      long added = 0;
      for (const auto& file : changes.files) added += file.addedLines;
      counts = {{"files", changes.files.size()}, {"skipped", changes.skipped.size()}, {"addedLines", added},
                {"findings", result.findings.size()}};
      start = processorMilliseconds();
    }
    release.push_back(processorMilliseconds() - start);
    start = processorMilliseconds();
    api.handle("POST", "/review", request);
    whole.push_back(processorMilliseconds() - start);
  }
  const auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
  };
  counts["split"] = {{"rounds", rounds}, {"changeSetCpuMs", median(load)}, {"rulesCpuMs", median(rules)},
                     {"freeCpuMs", median(release)}, {"handleCpuMs", median(whole)}};
  return counts;
}

int runReview(const ReviewOptions& options) {
  const auto api = kestrelwood::api::makeReviewServiceApi();
  const std::string request = json{{"path", options.repo}, {"base_branch", options.base},
                                   {"target_branch", options.target}, {"ai_provider", options.provider}}
                                  .dump();
  json figures = json::object();
  const auto start = Clock::now();
  const auto response = api->handle("POST", "/review", request);
  figures["ms"] = millisecondsSince(start);

  const auto serialiseStart = Clock::now();
  const std::string bodyText = response.body.dump();
  figures["jsonMs"] = millisecondsSince(serialiseStart);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  figures["maxRssKb"] = usage.ru_maxrss;
  if (options.split) figures.update(timeParts(options, *api, request, 3));
  figures["status"] = response.status;
  figures["bodyBytes"] = bodyText.size();
  const auto suggestions = response.body.find("suggestions");
  figures["suggestions"] = suggestions != response.body.end() && suggestions->is_array() ? suggestions->size() : 0;
  figures["summary"] = response.body.value("summary", response.body.value("error", std::string()));
  if (options.printBody) std::cout << bodyText << "\n";
  std::cout << figures.dump(-1, ' ', false, json::error_handler_t::replace) << std::endl;
  return response.status == 200 ? 0 : 1;
}

// ---------------------------------------------------------------- a measured child

/// The child's last non-empty line, parsed when it is a JSON value.
json lastLineOf(const std::string& output) {
  const auto end = output.find_last_not_of('\n');
  if (end == std::string::npos) return nullptr;
  const auto newline = output.rfind('\n', end);
  const auto begin = newline == std::string::npos ? 0 : newline + 1;
  const std::string line = output.substr(begin, end + 1 - begin);
  json parsed = json::parse(line, nullptr, /*allow_exceptions=*/false);
  return parsed.is_discarded() ? json(line) : parsed;
}

int measureCommand(char** command) {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    std::perror("review_bench: pipe");
    return 1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);

  const auto start = Clock::now();
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, command[0], &actions, nullptr, command, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned != 0) {
    std::cerr << "review_bench: cannot start " << command[0] << ": " << std::strerror(spawned) << "\n";
    close(pipeEnds[0]);
    return 1;
  }

  // Drained as it comes, so a child with much output never blocks on a full pipe;
  // only the tail is kept, for the last line.
  std::string tail;
  std::size_t outputBytes = 0;
  char buffer[1 << 16];
  while (true) {
    const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    outputBytes += static_cast<std::size_t>(got);
    tail.append(buffer, static_cast<std::size_t>(got));
    if (tail.size() > (1 << 20)) tail.erase(0, tail.size() - (1 << 19));
  }
  close(pipeEnds[0]);

  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("review_bench: wait4");
      return 1;
    }
  }
  const double wallMs = millisecondsSince(start);

  const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const json figures = {{"wallMs", wallMs},
                        {"maxRssKb", usage.ru_maxrss},
                        {"userMs", milliseconds(usage.ru_utime)},
                        {"sysMs", milliseconds(usage.ru_stime)},
                        {"exitCode", exitCode},
                        {"outputBytes", outputBytes},
                        {"output", lastLineOf(tail)}};
  std::cout << figures.dump(-1, ' ', false, json::error_handler_t::replace) << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--measure") == 0) {
    if (argc < 4 || std::strcmp(argv[2], "--") != 0) return usage();
    return measureCommand(argv + 3);
  }

  ReviewOptions options;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--split") {
      options.split = true;
    } else if (argument == "--body") {
      options.printBody = true;
    } else if (argument == "--provider" && i + 1 < argc) {
      options.provider = argv[++i];
    } else if (argument.starts_with("--")) {
      return usage();
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.size() != 3) return usage();
  options.repo = positional[0];
  options.base = positional[1];
  options.target = positional[2];
  try {
    return runReview(options);
  } catch (const std::exception& failure) {
    std::cerr << "review_bench: " << failure.what() << "\n";
    return 1;
  }
}
