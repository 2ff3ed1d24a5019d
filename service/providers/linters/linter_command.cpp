#include "service/providers/linters/linter_command.hpp"

#include <array>

#include "service/core/review/project_template.hpp"
#include "service/providers/linters/ansible_lint_output.hpp"
#include "service/providers/linters/cppcheck_output.hpp"
#include "service/providers/linters/lint_targets.hpp"
#include "service/providers/linters/shellcheck_output.hpp"
#include "service/providers/linters/yamllint_output.hpp"

namespace kestrelwood::providers {
namespace {

LinterCommand shellcheck() {
  // json1 rather than json: the same comments, wrapped in an object.
  return {.tool = "shellcheck", .options = {"-f", "json1"}, .successStatuses = {0, 1}, .parse = parseShellcheckOutput};
}

LinterCommand yamllint(const std::optional<std::string>& config) {
  LinterCommand command{.tool = "yamllint",
                        .options = {"-f", "parsable"},
                        .successStatuses = {0, 1},
                        .failsOnStandardError = true,
                        .parse = parseYamllintOutput};
  if (config) {
    command.options.insert(command.options.end(), {"-c", "./" + *config});
    command.supportFiles.push_back(*config);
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

LinterCommand ansibleLint() {
  // --offline: never install collections or roles from the network;
  // --project-dir .: the copy is the whole project it may look at.
  return {.tool = "ansible-lint",
          .options = {"-f", "codeclimate", "-q", "--nocolor", "--offline", "--project-dir", "."},
          .successStatuses = {0, 2},
          .parse = parseAnsibleLintOutput};
}

std::optional<std::string> yamllintConfigOf(const repository::ChangeSet& changes) {
  static constexpr std::array<std::string_view, 3> kNames = {".yamllint", ".yamllint.yaml", ".yamllint.yml"};
  for (const auto name : kNames)
    for (const auto& file : changes.files)
      if (file.kind != repository::ChangeKind::Deleted && file.path == name) return file.path;
  return std::nullopt;
}

}  // namespace

std::vector<LinterCommand> linterCommands(const repository::ChangeSet& changes, review::ProjectTemplates templates) {
  auto shell = shellcheck(), yaml = yamllint(yamllintConfigOf(changes)), cFamily = cppcheck(), ansible = ansibleLint();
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
