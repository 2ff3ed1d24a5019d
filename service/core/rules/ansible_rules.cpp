#include "service/core/rules/ansible_rules.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "service/core/rules/ansible_tasks.hpp"
#include "service/core/rules/line_text.hpp"

namespace kestrelwood::rules {
namespace {

constexpr std::string_view kYaml = "yaml";

/// One task under review.
struct TaskCheck {
  const ReviewedFile& file;
  const AnsibleTask& task;
  std::vector<review::Finding>& findings;

  /// The line to report on: the offending key's line when it is added, else
  /// the task's first added line.
  std::optional<int> reportLine(const YAML::Node& offending) const {
    const int anchor = lineOf(offending);
    if (anchor >= task.firstLine && anchor <= task.lastLine && file.isAdded(anchor)) return anchor;
    return file.firstAddedIn(task.firstLine, task.lastLine);
  }

  review::Finding* report(std::string_view rule, const YAML::Node& offending) const {
    const auto line = reportLine(offending);
    if (!line) return nullptr;
    findings.push_back(file.finding(rule, *line));
    return &findings.back();
  }

  /// An argument of the module: from its mapping, else from the task's `args`.
  YAML::Node argument(std::string_view name) const {
    const std::string key(name);
    if (isMap(task.moduleArgs))
      if (auto value = task.moduleArgs[key]) return value;
    const auto args = task.node["args"];
    if (isMap(args))
      if (auto value = args[key]) return value;
    return YAML::Node(YAML::NodeType::Undefined);
  }

  /// A free-form argument string ("cmd creates=/x") holds `name=`.
  bool freeFormHas(std::string_view name) const {
    const auto text = scalarOf(task.moduleArgs);
    if (!text) return false;
    for (auto pos : findWholeWords(*text, name))
      if (pos + name.size() < text->size() && (*text)[pos + name.size()] == '=') return true;
    return false;
  }

  bool has(std::string_view name) const { return static_cast<bool>(argument(name)) || freeFormHas(name); }

  /// The command a command/shell task runs, and the node holding it.
  std::pair<std::string, YAML::Node> command() const {
    if (isScalar(task.moduleArgs)) return {task.moduleArgs.Scalar(), task.moduleArgs};
    if (const auto cmd = argument("cmd"); isScalar(cmd)) return {cmd.Scalar(), cmd};
    if (const auto argv = argument("argv"); isSequence(argv) && argv.size() > 0 && isScalar(argv[0]))
      return {argv[0].Scalar(), argv};
    return {};
  }

  /// Replaces the text of the single-line scalar `node` by `replacement`, or
  /// inserts `replacement` before it when `insert` is set.
  void fixScalar(review::Finding& finding, const YAML::Node& node, const std::string& replacement, bool insert) const {
    const int number = lineOf(node);
    const auto line = withoutCr(file.line(number));
    const auto column = scalarTextColumn(line, node);
    if (!column) return;
    const auto replaced = insert ? 0 : node.Scalar().size();
    auto fixed = std::string(line.substr(0, *column)) + replacement + std::string(line.substr(*column + replaced));
    file.attachFix(finding, number, 1, {std::move(fixed)}, kYaml);
  }
};

// ---- Command and shell tasks.

constexpr std::string_view kNoChangedWhen = "no-changed-when";

void checkChangedWhen(const TaskCheck& check) {
  if (!isOneOf(check.task.module, {"command", "shell", "raw"})) return;
  if (check.task.node["changed_when"] || check.has("creates") || check.has("removes")) return;
  check.report(kNoChangedWhen, check.task.moduleKey);
}

struct ModuleAlternative {
  std::string_view executable;
  std::string_view modules;  // as shown: "`get_url` or `uri`"
};

constexpr std::array<ModuleAlternative, 11> kModuleAlternatives = {{
    {"curl", "`get_url` or `uri`"},
    {"wget", "`get_url` or `uri`"},
    {"systemctl", "`systemd`"},
    {"service", "`service`"},
    {"apt-get", "`apt`"},
    {"yum", "`yum`"},
    {"tar", "`unarchive` or `archive`"},
    {"unzip", "`unarchive`"},
    {"sed", "`lineinfile`, `replace` or `template`"},
    {"git", "`git`"},
    {"rsync", "`synchronize`"},
}};

/// The executable a command starts with (its base name), skipping inline
/// environment assignments, and the word after it.
std::pair<std::string_view, std::string_view> executableOf(std::string_view command) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < command.size() && words.size() < 2) {
    while (i < command.size() && (isBlank(command[i]) || command[i] == '\n')) ++i;
    const auto begin = i;
    while (i < command.size() && !isBlank(command[i]) && command[i] != '\n') ++i;
    const auto word = command.substr(begin, i - begin);
    if (word.empty()) break;
    if (words.empty() && word.find('=') != std::string_view::npos) continue;  // NAME=value before the command
    words.push_back(word);
  }
  if (words.empty()) return {};
  auto executable = words[0];
  if (const auto slash = executable.rfind('/'); slash != std::string_view::npos) executable.remove_prefix(slash + 1);
  return {executable, words.size() > 1 ? words[1] : std::string_view{}};
}

/// Uses of these commands that no module covers.
bool hasNoModule(std::string_view executable, std::string_view argument) {
  if (executable == "git") return !isOneOf(argument, {"clone", "checkout", "pull", "fetch"});
  if (executable == "systemctl")
    return isOneOf(argument, {"status", "show", "is-active", "is-enabled", "is-failed", "list-units", "cat",
                              "get-default", "set-default", "show-environment", "kill"});
  if (executable == "sed") return argument != "-i" && !argument.starts_with("--in-place");
  return false;
}

void checkCommandInsteadOfModule(const TaskCheck& check) {
  if (!isOneOf(check.task.module, {"command", "shell"})) return;
  const auto [command, node] = check.command();
  const auto [executable, argument] = executableOf(command);
  for (const auto& alternative : kModuleAlternatives) {
    if (executable != alternative.executable || hasNoModule(executable, argument)) continue;
    if (auto* finding = check.report("command-instead-of-module", check.task.moduleKey))
      finding->explanation = "This task runs `" + std::string(executable) + "` through the `" + check.task.module +
                             "` module where the " + std::string(alternative.modules) + " module does the job.";
    return;
  }
}

constexpr std::string_view kRiskyShellPipe = "risky-shell-pipe";

bool hasSinglePipe(std::string_view command) {
  for (std::size_t i = 0; i < command.size(); ++i) {
    if (command[i] != '|') continue;
    const bool doubled = (i > 0 && command[i - 1] == '|') || (i + 1 < command.size() && command[i + 1] == '|');
    if (!doubled) return true;
  }
  return false;
}

void checkShellPipe(const TaskCheck& check) {
  if (check.task.module != "shell") return;
  const auto [command, node] = check.command();
  if (!hasSinglePipe(command) || command.find("pipefail") != std::string::npos) return;
  if (auto* finding = check.report(kRiskyShellPipe, isScalar(node) ? node : check.task.moduleKey))
    if (isScalar(node)) check.fixScalar(*finding, node, "set -o pipefail && ", true);
}

// ---- Packages, errors, files, passwords.

constexpr std::string_view kPackageLatest = "package-latest";

void checkPackageLatest(const TaskCheck& check) {
  if (!isOneOf(check.task.module, {"apk", "apt", "dnf", "dnf5", "gem", "homebrew", "npm", "package", "pacman", "pip",
                                   "pkgng", "snap", "yarn", "yum", "zypper"}))
    return;
  const auto state = check.argument("state");
  if (scalarOf(state) != "latest") return;
  if (isTruthy(check.argument("only_upgrade")) || isTruthy(check.argument("update_only"))) return;
  if (auto* finding = check.report(kPackageLatest, state)) check.fixScalar(*finding, state, "present", false);
}

constexpr std::string_view kIgnoreErrors = "ignore-errors";

void checkIgnoreErrors(const TaskCheck& check) {
  const auto value = check.task.node["ignore_errors"];
  // A registered result is presumably checked later.
  if (!isTruthy(value) || check.task.node["register"]) return;
  check.report(kIgnoreErrors, value);
}

constexpr std::string_view kRiskyOctal = "risky-octal";

constexpr std::string_view kRiskyFilePermissions = "risky-file-permissions";

/// Whether the task may create a file or folder.
bool createsFiles(const TaskCheck& check) {
  const auto& module = check.task.module;
  if (isOneOf(module, {"copy", "template", "get_url", "assemble", "archive"})) return true;
  if (module == "file") return isOneOf(scalarOf(check.argument("state")).value_or(""), {"touch", "directory"});
  if (module == "lineinfile" || module == "blockinfile") return isTruthy(check.argument("create"));
  if (module == "ini_file") return !isFalsy(check.argument("create"));
  return false;
}

void checkFileMode(const TaskCheck& check) {
  const auto mode = check.argument("mode");
  const auto text = scalarOf(mode);
  // Plain scalars carry the tag "?"; a quoted one is a string whatever it holds.
  if (text && mode.Tag() == "?" && !text->empty() && text->size() <= 5 &&
      std::all_of(text->begin(), text->end(), isAsciiDigit)) {
    if (auto* finding = check.report(kRiskyOctal, mode)) {
      const bool octal = std::all_of(text->begin(), text->end(), [](char c) { return c <= '7'; });
      if (octal && (text->size() == 3 || text->size() == 4))
        check.fixScalar(*finding, mode, "\"" + std::string(text->size() == 3 ? "0" : "") + *text + "\"", false);
    }
    return;
  }
  if (!mode && !check.freeFormHas("mode") && createsFiles(check))
    check.report(kRiskyFilePermissions, check.task.moduleKey);
}

constexpr std::string_view kNoLogPassword = "no-log-password";

/// The module argument that carries a password, if any.
YAML::Node passwordArgument(const AnsibleTask& task) {
  if (!isMap(task.moduleArgs)) return YAML::Node(YAML::NodeType::Undefined);
  for (auto it = task.moduleArgs.begin(); it != task.moduleArgs.end(); ++it) {
    const auto key = scalarOf(it->first).value_or("");
    if ((key == "password" || key == "passwd" || key.ends_with("_password")) && key != "update_password" &&
        !(it->second.IsDefined() && it->second.IsNull()))
      return it->first;
  }
  return YAML::Node(YAML::NodeType::Undefined);
}

/// Sets `no_log: true`: the existing false value becomes true, or a line is
/// added after the task's first key, at that key's indentation.
void attachNoLogFix(const TaskCheck& check, review::Finding& finding) {
  if (const auto noLog = check.task.node["no_log"]) {
    if (isFalsy(noLog)) check.fixScalar(finding, noLog, "true", false);
    return;
  }
  // A new line only fits into a task written as a block mapping.
  if (check.task.node.Style() != YAML::EmitterStyle::Block) return;
  const auto first = check.task.node.begin();
  if (first == check.task.node.end()) return;
  const int number = lineOf(first->first);
  const auto line = withoutCr(check.file.line(number));
  // The first key's value must end on its own line for the new line to follow it.
  if (lineOf(first->second) != number || !scalarTextColumn(line, first->second)) return;
  const auto indent = std::string(static_cast<std::size_t>(std::max(0, first->first.Mark().column)), ' ');
  check.file.attachFix(finding, number, 1, {std::string(line), indent + "no_log: true"}, kYaml);
}

void checkNoLogPassword(const TaskCheck& check) {
  const auto password = passwordArgument(check.task);
  if (!password || isTruthy(check.task.node["no_log"])) return;
  if (auto* finding = check.report(kNoLogPassword, password)) attachNoLogFix(check, *finding);
}

}  // namespace

bool checkAnsibleFile(const ReviewedFile& file, std::vector<review::Finding>& findings) {
  if (file.addedLines().empty()) return true;
  const auto tasks = readAnsibleTasks(file.change().newText, file.lineCount());
  if (!tasks) return false;
  try {
    for (const auto& task : *tasks) {
      if (!file.firstAddedIn(task.firstLine, task.lastLine)) continue;
      const TaskCheck check{file, task, findings};
      checkChangedWhen(check);
      checkCommandInsteadOfModule(check);
      checkShellPipe(check);
      checkPackageLatest(check);
      checkIgnoreErrors(check);
      checkFileMode(check);
      checkNoLogPassword(check);
    }
  } catch (const std::exception&) {
    // yaml-cpp throws on some odd nodes (an alias used as a key, for one):
    // what was found so far stands, the rest of the file is left unchecked.
  }
  return true;
}

}  // namespace kestrelwood::rules
