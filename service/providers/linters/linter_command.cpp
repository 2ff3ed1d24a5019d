#include "service/providers/linters/linter_command.hpp"

#include "service/core/repository/settings_files.hpp"
#include "service/core/review/project_template.hpp"
#include "service/providers/linters/ansible_lint_output.hpp"
#include "service/providers/linters/ansible_lint_settings.hpp"
#include "service/providers/linters/cppcheck_output.hpp"
#include "service/providers/linters/lint_targets.hpp"
#include "service/providers/linters/shellcheck_output.hpp"
#include "service/providers/linters/yamllint_output.hpp"

namespace kestrelwood::providers {
namespace {

using repository::findSettings;

/// The repository's settings file among `names`, as a support file of `command`.
std::optional<std::string> settingsFor(LinterCommand& command, const repository::ChangeSet& changes,
                                       std::span<const std::string_view> names) {
  const auto found = findSettings(changes, names);
  if (!found) return std::nullopt;
  command.supportFiles.emplace_back(found->path);
  return std::string(found->path);
}

LinterCommand shellcheck(const repository::ChangeSet& changes) {
  // json1 rather than json: the same comments, wrapped in an object.
  LinterCommand command{
      .tool = "shellcheck", .options = {"-f", "json1"}, .successStatuses = {0, 1}, .parse = parseShellcheckOutput};
  // shellcheck looks for its rc file from each script's folder upwards, so
  // the copy's top is where it finds the repository's.
  settingsFor(command, changes, repository::kShellcheckSettingsNames);
  return command;
}

LinterCommand yamllint(const repository::ChangeSet& changes) {
  LinterCommand command{.tool = "yamllint",
                        .options = {"-f", "parsable"},
                        .successStatuses = {0, 1},
                        .failsOnStandardError = true,
                        .parse = parseYamllintOutput};
  if (const auto config = settingsFor(command, changes, repository::kYamllintSettingsNames)) {
    command.options.insert(command.options.end(), {"-c", "./" + *config});
  } else {
    command.options.insert(command.options.end(), {"-d", std::string(kDefaultYamllintConfig)});
  }
  return command;
}

LinterCommand cppcheck() {
  return {.tool = "cppcheck",
          .options = {"--template=" + std::string(kCppcheckTemplate), "--enable=warning,style,performance,portability",
                      "--inline-suppr", "--quiet"},
          .successStatuses = {0},
          .readsStandardError = true,
          .parse = parseCppcheckOutput};
}

LinterCommand ansibleLint(const repository::ChangeSet& changes) {
  // --offline: never install collections or roles from the network;
  // --project-dir .: the copy is the whole project it may look at.
  LinterCommand command{.tool = "ansible-lint",
                        .options = {"-f", "codeclimate", "-q", "--nocolor", "--offline", "--project-dir", "."},
                        .successStatuses = {0, 2},
                        .parse = parseAnsibleLintOutput};
  // Named outright: versions differ in which names they look for. Only a
  // safe copy is handed over, never the repository's file as written.
  if (const auto found = findSettings(changes, repository::kAnsibleLintSettingsNames))
    if (auto safe = safeAnsibleLintSettings(found->text)) {
      command.generatedFiles.emplace_back(std::string(kSafeAnsibleLintSettingsPath), std::move(*safe));
      command.options.insert(command.options.end(), {"-c", "./" + std::string(kSafeAnsibleLintSettingsPath)});
    }
  return command;
}

}  // namespace

std::vector<LinterCommand> linterCommands(const repository::ChangeSet& changes, review::ProjectTemplates templates) {
  auto shell = shellcheck(changes), yaml = yamllint(changes), cFamily = cppcheck(), ansible = ansibleLint(changes);
  for (const auto& file : changes.files) {
    if (file.kind == repository::ChangeKind::Deleted) continue;
    if (isShellScript(file.path, file.newText)) shell.files.push_back(file.path);
    if (isYamlPath(file.path) && isValidUtf8(file.newText)) yaml.files.push_back(file.path);
    if (isCFamilyPath(file.path)) cFamily.files.push_back(file.path);
    if (templates.ansible && review::isAnsibleFile(file.path, file.newText)) ansible.files.push_back(file.path);
  }
  std::vector<LinterCommand> commands;
  for (auto* command : {&shell, &yaml, &cFamily, &ansible})
    if (!command->files.empty()) commands.push_back(std::move(*command));
  return commands;
}

}  // namespace kestrelwood::providers
