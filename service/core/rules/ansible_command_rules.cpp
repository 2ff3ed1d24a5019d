// The rules on tasks that run commands (command, shell, raw), as ansible-lint
// checks them: the command's words are read after Jinja is taken out, so a
// filter's `|` is no pipe and a template's braces are no shell syntax.
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "service/core/rules/ansible_task_check.hpp"
#include "service/core/rules/line_text.hpp"

namespace kestrelwood::rules {
namespace {

/// The command a task runs, where it is written, and whether a fix may edit
/// it in place.
struct TaskCommand {
  std::string text;
  YAML::Node node;  // the scalar holding it; undefined for argv
  int line = 0;     // its first line
  int keyLine = 0;  // the line of the key it is the value of
};

std::optional<TaskCommand> commandOf(const AnsibleTask& task) {
  if (const auto cmd = task.argument("cmd"); cmd && cmd->isScalar() && !cmd->freeForm)
    return TaskCommand{cmd->text, cmd->value, lineOf(cmd->value), cmd->line};
  if (isScalar(task.moduleArgs))
    return TaskCommand{task.freeForm.rawParams, task.actionForm ? YAML::Node() : task.moduleArgs,
                       lineOf(task.moduleArgs), lineOf(task.moduleKey)};
  if (const auto argv = task.argument("argv"); argv && isSequence(argv->value)) {
    std::string joined;
    for (const auto& word : argv->value)
      if (const auto text = scalarOf(word)) joined += (joined.empty() ? "" : " ") + *text;
    return TaskCommand{joined, YAML::Node(), lineOf(argv->value), argv->line};
  }
  return std::nullopt;
}

/// The first two words of a command.
std::pair<std::string_view, std::string_view> firstWords(std::string_view command) {
  std::array<std::string_view, 2> words;
  std::size_t count = 0, i = 0;
  while (i < command.size() && count < words.size()) {
    while (i < command.size() && (isBlank(command[i]) || command[i] == '\n')) ++i;
    const auto begin = i;
    while (i < command.size() && !isBlank(command[i]) && command[i] != '\n') ++i;
    if (i > begin) words[count++] = command.substr(begin, i - begin);
  }
  return {words[0], words[1]};
}

// ---- no-changed-when

void checkChangedWhen(const TaskCheck& check) {
  const auto& task = check.task;
  if (!task.calls({"command", "shell", "raw"})) return;
  if (task.keyword("changed_when") || task.argument("creates") || task.argument("removes")) return;
  // A task started in the background and never waited for reports nothing.
  if (task.keyword("async") && scalarOf(task.keyword("poll")) == "0") return;
  check.reportMissing("no-changed-when");
}

// ---- command-instead-of-module

struct ModuleAlternative {
  std::string_view executable;
  std::string_view modules;  // as shown: "`get_url` or `uri`"
  std::initializer_list<std::string_view> readOnlyUses;  // first arguments no module covers
};

/// ansible-lint's list of commands with a module, and the uses it lets
/// through; a few more read-only uses (`sed` without `-i`, `git status`,
/// `rpm -q`) are let through here as well, since no module does what they do.
const std::array<ModuleAlternative, 20> kModuleAlternatives = {{
    {"apt-get", "`apt`", {}},
    {"chkconfig", "`service`", {}},
    {"curl", "`get_url` or `uri`", {}},
    {"git", "`git`", {"branch", "log", "lfs", "rev-parse", "clean", "status", "diff", "describe", "show", "config"}},
    {"hg", "`hg`", {}},
    {"letsencrypt", "`acme_certificate`", {}},
    {"mktemp", "`tempfile`", {}},
    {"mount", "`mount`", {}},
    {"patch", "`patch`", {}},
    {"rpm", "`yum`, `dnf` or `rpm_key`", {"--nodeps", "-q", "-qa", "-qi", "-ql", "-qf", "--query"}},
    {"rsync", "`synchronize`", {}},
    {"sed", "`template`, `replace` or `lineinfile`", {}},
    {"service", "`service`", {}},
    {"supervisorctl", "`supervisorctl`", {}},
    {"svn", "`subversion`", {}},
    {"systemctl", "`systemd`",
     {"--version", "get-default", "kill", "set-default", "set-property", "set-environment", "unset-environment",
      "show-environment", "status", "reset-failed", "show", "cat", "is-active", "is-enabled", "is-failed",
      "list-units"}},
    {"tar", "`unarchive`", {}},
    {"unzip", "`unarchive`", {}},
    {"wget", "`get_url` or `uri`", {}},
    {"yum", "`yum` or `dnf`", {"clean", "history", "info"}},
}};

void checkCommandInsteadOfModule(const TaskCheck& check, const TaskCommand& command) {
  if (!check.task.calls({"command", "shell"})) return;
  auto [executable, argument] = firstWords(command.text);
  if (const auto slash = executable.rfind('/'); slash != std::string_view::npos) executable.remove_prefix(slash + 1);
  const auto alternative = std::find_if(kModuleAlternatives.begin(), kModuleAlternatives.end(),
                                        [&](const ModuleAlternative& a) { return a.executable == executable; });
  if (alternative == kModuleAlternatives.end() || isOneOf(argument, alternative->readOnlyUses)) return;
  // sed only edits a file in place with -i; otherwise it reads.
  const bool inPlace = command.text.find(" -i") != std::string::npos || command.text.find("--in-place") != std::string::npos;
  if (executable == "sed" && !inPlace) return;
  if (auto* finding = check.reportAt("command-instead-of-module", command.line))
    finding->explanation = "This task runs `" + std::string(executable) + "` through the `" + check.task.module +
                           "` module where the " + std::string(alternative->modules) + " module does the job.";
}

// ---- command-instead-of-shell

void checkCommandInsteadOfShell(const TaskCheck& check, const TaskCommand& command) {
  const auto& task = check.task;
  if (!task.calls({"shell"}) || task.argument("executable")) return;
  const auto text = withoutJinja(command.text);
  if (trimmed(text).empty() || text.find_first_of("&|<>;$\n*[]{}?`!") != std::string::npos) return;
  auto* finding = check.reportAt("command-instead-of-shell", lineOf(task.moduleKey));
  if (!finding || task.actionForm) return;
  // The fix renames the module key, keeping its collection.
  const int number = lineOf(task.moduleKey);
  const auto line = withoutCr(check.file.line(number));
  const auto name = task.moduleKey.Scalar();
  const auto column = static_cast<std::size_t>(std::max(0, task.moduleKey.Mark().column));
  if (column > line.size() || line.substr(column, name.size()) != name || line.substr(column + name.size(), 1) != ":")
    return;
  const auto renamed = task.collection.empty() ? std::string("command") : task.collection + ".command";
  check.fixLine(*finding, number,
                {std::string(line.substr(0, column)) + renamed + std::string(line.substr(column + name.size()))});
}

// ---- risky-shell-pipe

/// Where the first `|` that is not part of `||` is, if any.
std::size_t singlePipe(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '|') continue;
    const bool doubled = (i > 0 && text[i - 1] == '|') || (i + 1 < text.size() && text[i + 1] == '|');
    if (!doubled) return i;
  }
  return std::string_view::npos;
}

/// A line of the script that turns pipefail on: `set -o pipefail`, `set
/// -euxo pipefail`, `set -e -o pipefail` and the like, at a line's start.
bool setsPipefail(std::string_view script) {
  for (const auto line : splitLines(script)) {
    const auto text = trimmed(line);
    if (!text.starts_with("set")) continue;
    for (auto at = text.find("pipefail", 3); at != std::string_view::npos; at = text.find("pipefail", at + 1)) {
      auto i = at;
      while (i > 3 && isBlank(text[i - 1])) --i;
      if (i <= 3 || text[i - 1] != 'o') continue;
      --i;
      while (i > 3 && (isAsciiUpper(text[i - 1]) || isAsciiLower(text[i - 1]))) --i;
      if (i > 3 && (text[i - 1] == '-' || text[i - 1] == '+')) return true;
    }
  }
  return false;
}

/// The file line that holds the first pipe of the command: the command's
/// lines are read from where its value starts to the end of the value (a
/// line no deeper than its key), with Jinja taken out across lines.
int pipeLine(const TaskCheck& check, const TaskCommand& command) {
  const auto keyIndent = indentation(check.file.line(command.keyLine));
  std::string lines;
  int last = command.line;
  for (int number = command.line; number <= check.task.lastLine; ++number) {
    auto text = withoutCr(check.file.line(number));
    if (number > command.line && !trimmed(text).empty() && indentation(text) <= keyIndent) break;
    if (number == command.line && command.node.IsDefined()) {
      // The first line holds the key too, and a block scalar's `|` or `>`.
      text.remove_prefix(std::min<std::size_t>(text.size(), std::max(0, command.node.Mark().column)));
      if (text.starts_with('|') || text.starts_with('>')) text = {};
    }
    lines += std::string(text) + "\n";
    last = number;
  }
  const auto stripped = withoutJinja(lines);
  const auto pipe = singlePipe(stripped);
  if (pipe == std::string::npos) return 0;
  const int line = command.line + static_cast<int>(std::count(stripped.begin(), stripped.begin() + pipe, '\n'));
  return std::min(line, last);
}

void checkShellPipe(const TaskCheck& check, const TaskCommand& command) {
  const auto& task = check.task;
  if (!task.calls({"shell"})) return;
  // Errors the task ignores need no pipefail; PowerShell has no such option.
  if (const auto ignore = task.keyword("ignore_errors"); ignore && !isFalsy(ignore)) return;
  if (const auto executable = task.argument("executable"); executable && executable->text.find("pwsh") != std::string::npos) return;
  const auto text = withoutJinja(command.text);
  if (singlePipe(text) == std::string::npos || setsPipefail(text)) return;
  auto* finding = check.reportAt("risky-shell-pipe", pipeLine(check, command));
  if (finding && isScalar(command.node)) check.fixScalar(*finding, command.node, "set -o pipefail && ", true);
}

// ---- inline-env-var

void checkInlineEnvironment(const TaskCheck& check, const TaskCommand& command) {
  if (!check.task.calls({"command"})) return;
  const auto [first, second] = firstWords(command.text);
  if (first.find('=') == std::string_view::npos) return;
  if (auto* finding = check.reportAt("inline-env-var", command.line))
    finding->explanation = "The `command` module runs no shell, so `" + std::string(first) +
                           "` is taken for the program to start rather than a variable of its environment, and the "
                           "task fails.";
}

}  // namespace

void checkCommandTask(const TaskCheck& check) {
  if (!check.task.calls({"command", "shell", "raw"})) return;
  checkChangedWhen(check);
  const auto command = commandOf(check.task);
  if (!command) return;
  checkCommandInsteadOfModule(check, *command);
  checkCommandInsteadOfShell(check, *command);
  checkShellPipe(check, *command);
  checkInlineEnvironment(check, *command);
}

}  // namespace kestrelwood::rules
