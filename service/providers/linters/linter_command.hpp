#pragma once
// The linters the offline reviewer may run and how: which changed files
// each gets, its options, the exit statuses that mean "ran fine", where it
// prints its findings and how they are read. Whether a linter is installed
// is asked at review time, not here. Pure; safe from any thread.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/core/repository/change_set.hpp"
#include "service/core/review/provider.hpp"
#include "service/providers/linters/linter_problem.hpp"

namespace kestrelwood::providers {

using LinterOutputParser = std::optional<std::vector<LinterProblem>> (*)(std::string_view output);

struct LinterCommand {
  std::string tool;                  // the program's name on PATH, also the category prefix
  std::vector<std::string> options;  // given before the files
  std::vector<std::string> files{};  // the change's paths it lints, in change order
  /// Files the linter reads besides `files` (its settings file), copied
  /// into the folder too: changed files or the reviewed version's settings.
  std::vector<std::string> supportFiles{};
  /// Files the service writes for the linter (a settings file made safe),
  /// each a path in the folder and its text.
  std::vector<std::pair<std::string, std::string>> generatedFiles{};
  std::vector<int> successStatuses;  // exit statuses of a run that worked, findings or not
  bool readsStandardError = false;   // findings are printed on standard error (cppcheck)
  /// Anything on standard error means the run failed, whatever its status:
  /// yamllint ends with status 1 both when it found errors and when it
  /// crashed part-way (a traceback on standard error).
  bool failsOnStandardError = false;
  LinterOutputParser parse = nullptr;
};

/// The yamllint configuration used when the change brings none of its own:
/// yamllint's "relaxed" preset without the line-length check, which flags
/// long lines that YAML files often need (URLs, commands, keys).
inline constexpr std::string_view kDefaultYamllintConfig = "{extends: relaxed, rules: {line-length: disable}}";

/// One command per linter that has files to look at in `changes` (deleted
/// files left out): shellcheck on shell scripts, yamllint on YAML files,
/// cppcheck on C and C++ files, and ansible-lint on the Ansible files when
/// `templates` include Ansible. yamllint gets only files that are valid
/// UTF-8, the one encoding it reads (any other byte stops the whole run).
/// Each linter gets the repository's own settings file of the reviewed
/// version (see settings_files.hpp) as a support file: shellcheck finds its
/// rc file at the copy's top, yamllint and ansible-lint are given theirs
/// with -c; yamllint without one gets kDefaultYamllintConfig.
std::vector<LinterCommand> linterCommands(const repository::ChangeSet& changes, review::ProjectTemplates templates);

}  // namespace kestrelwood::providers
