#pragma once
// Runs one linter over the files copied into a scratch folder, and turns
// whatever happened into problems or a note: a linter that cannot start,
// ends oddly, runs past its time or prints what cannot be read costs its
// findings and nothing else. Thread: safe to call from several threads at
// once (one child process each).
#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "service/providers/linters/linter_command.hpp"

namespace kestrelwood::providers {

struct LinterOutcome {
  std::vector<LinterProblem> problems;  // paths as the change spells them
  std::optional<std::string> note;      // a sentence naming the linter and what went wrong
};

/// The most a linter may print on each stream; more means its findings
/// are missing rather than cut short at an arbitrary one.
inline constexpr std::size_t kLinterOutputLimit = 4u << 20;

/// Runs `executable` with the command's options and "./<file>" for each of
/// its files, in `folder`, under LC_ALL=C.UTF-8 and NO_COLOR=1, with
/// standard input closed, ended after `timeLimit` or once `stop` is
/// requested (then it throws review::cancelled()).
LinterOutcome runLinter(const LinterCommand& command, const std::string& executable, const std::string& folder,
                        std::chrono::seconds timeLimit, std::stop_token stop = {});

}  // namespace kestrelwood::providers
