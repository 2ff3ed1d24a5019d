#include "service/core/rules/ansible_rules.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "service/core/rules/ansible_task_check.hpp"
#include "service/core/rules/ansible_tasks.hpp"
#include "service/core/rules/line_text.hpp"

namespace kestrelwood::rules {
namespace {

/// An argument that is set to something other than false or nothing.
bool isOn(const std::optional<ModuleArgument>& argument) {
  return argument && !argument->text.empty() && !isFalsy(argument->text);
}

/// A `key=value` free-form argument is fixed by editing that word on its
/// line, when it occurs there exactly once.
void fixFreeFormWord(const TaskCheck& check, review::Finding& finding, const ModuleArgument& argument,
                     std::string_view word, std::string_view replacement) {
  const auto line = withoutCr(check.file.line(argument.line));
  const auto at = line.find(word);
  if (at == std::string_view::npos || line.find(word, at + 1) != std::string_view::npos) return;
  check.fixLine(finding, argument.line,
                {std::string(line.substr(0, at)) + std::string(replacement) + std::string(line.substr(at + word.size()))});
}

// ---- package-latest

void checkPackageLatest(const TaskCheck& check) {
  if (!check.task.calls({"apk", "apt", "bower", "bundler", "dnf", "dnf5", "easy_install", "gem", "homebrew",
                         "jenkins_plugin", "npm", "openbsd_package", "openbsd_pkg", "package", "pacman", "pear", "pip",
                         "pkg5", "pkgng", "pkgutil", "portage", "slackpkg", "snap", "sorcery", "swdepot",
                         "win_chocolatey", "yarn", "yum", "zypper"}))
    return;
  const auto state = check.task.argument("state");
  if (!state || state->text != "latest") return;
  // Upgrading what is installed, or a pinned version, is what was asked for.
  for (const auto* option : {"version", "update_only", "only_upgrade", "download_only"})
    if (isOn(check.task.argument(option))) return;
  auto* finding = check.reportAt("package-latest", state->line);
  if (!finding) return;
  if (state->freeForm)
    fixFreeFormWord(check, *finding, *state, "state=latest", "state=present");
  else
    check.fixScalar(*finding, state->value, "present", false);
}

// ---- ignore-errors

void checkIgnoreErrors(const TaskCheck& check) {
  const auto value = check.task.keyword("ignore_errors");
  const auto text = scalarOf(value);
  if (!text || trimmed(*text).empty() || isFalsy(*text)) return;
  // Failing for real except in check mode, or a registered result checked
  // later, is handling the errors.
  if (replaceAll(*text, " ", "") == "{{ansible_check_mode}}" || check.task.keyword("register")) return;
  check.reportAt("ignore-errors", lineOf(value));
}

// ---- risky-octal and risky-file-permissions

/// The value of a plain scalar as YAML 1.1 (which Ansible reads) reads an
/// integer: decimal, octal with a leading zero, or hexadecimal.
std::optional<long> yaml11Integer(std::string_view text) {
  std::string digits;
  for (const char c : text)
    if (c != '_') digits += c;
  if (digits.empty() || digits.size() > 12) return std::nullopt;
  int base = 10;
  std::string_view body = digits;
  if (body.starts_with("0x")) base = 16, body.remove_prefix(2);
  else if (body.size() > 1 && body.front() == '0') base = 8, body.remove_prefix(1);
  if (body.empty()) return std::nullopt;
  long value = 0;
  for (const char c : body) {
    const int digit = isAsciiDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 99;
    if (digit >= base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

/// Permissions no one means: write without read (execute alone is fine for
/// group and others when the owner may execute), or a group or others
/// allowed more than the owner. ansible-lint's own test of a numeric mode.
bool isOddPermission(long mode) {
  const long user = (mode >> 6) % 8, group = (mode >> 3) % 8, other = mode % 8;
  const bool userExecutes = user % 2 == 1;
  const auto writeWithoutRead = [&](long bits) { return bits != 0 && bits < 4 && !(bits == 1 && userExecutes); };
  return writeWithoutRead(other) || writeWithoutRead(group) || (user != 0 && user < 4 && user != 1) ||
         other > group || other > user || group > user;
}

std::string octalText(long value) {
  std::string out;
  for (; value > 0; value /= 8) out.insert(out.begin(), static_cast<char>('0' + value % 8));
  return "0" + out;
}

void checkRiskyOctal(const TaskCheck& check) {
  if (!check.task.calls({"archive", "assemble", "blockinfile", "copy", "file", "get_url", "htpasswd", "ini_file",
                         "lineinfile", "replace", "synchronize", "template", "unarchive"}))
    return;
  const auto mode = check.task.argument("mode");
  // A free-form or quoted mode is a string, which Ansible reads as octal.
  if (!mode || mode->freeForm || !isScalar(mode->value) || mode->value.Tag() != "?") return;
  const auto value = yaml11Integer(mode->text);
  if (!value || !isOddPermission(*value)) return;
  auto* finding = check.reportAt("risky-octal", mode->line);
  if (!finding) return;
  const auto& text = mode->text;
  if (text.front() == '0') {
    finding->explanation = "`mode: " + text +
                           "` gives permissions nobody is likely to mean: write without read, or more rights to the "
                           "group or to others than to the owner.";
    return;
  }
  finding->explanation = "YAML reads the unquoted `mode: " + text + "` as the decimal number " + text +
                         ", which is mode " + octalText(*value) + " in octal, so the file gets permissions nobody meant.";
  // Three or four octal digits are plainly the mode that was meant.
  const bool octalDigits = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '7'; });
  if (octalDigits && (text.size() == 3 || text.size() == 4))
    check.fixScalar(*finding, mode->value, "\"" + std::string(text.size() == 3 ? "0" : "") + text + "\"", false);
}

void checkFilePermissions(const TaskCheck& check) {
  const auto& task = check.task;
  const std::initializer_list<std::string_view> kCreating = {"archive", "assemble", "copy", "file", "get_url",
                                                              "replace", "template"};
  const std::initializer_list<std::string_view> kCreatingOnRequest = {"blockinfile", "lineinfile"};
  const std::initializer_list<std::string_view> kCreatingByDefault = {"htpasswd", "ini_file"};
  if (!task.calls(kCreating) && !task.calls(kCreatingOnRequest) && !task.calls(kCreatingByDefault)) return;
  // Arguments that come whole from a template show only when the play runs.
  if (const auto args = scalarOf(task.moduleArgs); args && isTemplated(*args)) return;
  auto mode = task.argument("mode");
  if (mode && !mode->freeForm && mode->value.IsNull()) mode.reset();
  if (mode && mode->text == "preserve" && !task.calls({"copy", "template"})) {
    if (auto* finding = check.reportAt("risky-file-permissions", mode->line))
      finding->explanation = "`mode: preserve` keeps the source's mode only in the `copy` and `template` modules; the `" +
                             task.module + "` module does not accept it.";
    return;
  }
  if (mode) return;
  if (!task.calls(kCreating)) {
    const auto create = task.argument("create");
    const bool creates = create ? !isFalsy(create->text) : task.calls(kCreatingByDefault);
    if (creates) check.reportMissing("risky-file-permissions");
    return;
  }
  const auto state = task.argument("state");
  const auto stateText = state ? state->text : std::string(task.calls({"file"}) ? "file" : "");
  // Nothing is created by removing, by a link (always 0777), by a plain
  // `file` task, or by `replace`; a recursive mode is no single mode.
  if (stateText == "absent" || stateText == "link" || (task.calls({"file"}) && stateText == "file")) return;
  if (isOn(task.argument("recurse")) || task.calls({"replace"})) return;
  check.reportMissing("risky-file-permissions");
}

// ---- no-log-password

bool hasLoop(const AnsibleTask& task) {
  for (auto it = task.node.begin(); it != task.node.end(); ++it) {
    const auto key = scalarOf(it->first).value_or("");
    if (key == "loop" || key.starts_with("with_")) return true;
  }
  return false;
}

/// Sets `no_log: true` by a new line after the task's first key, at that
/// key's indentation.
void attachNoLogLine(const TaskCheck& check, review::Finding& finding) {
  // A new line only fits into a task written as a block mapping.
  if (check.task.node.Style() != YAML::EmitterStyle::Block) return;
  const auto first = check.task.node.begin();
  if (first == check.task.node.end()) return;
  const int number = lineOf(first->first);
  const auto line = withoutCr(check.file.line(number));
  // The first key's value must end on its own line for the new line to follow it.
  if (lineOf(first->second) != number || !scalarTextColumn(line, first->second)) return;
  const auto indent = std::string(static_cast<std::size_t>(std::max(0, first->first.Mark().column)), ' ');
  check.fixLine(finding, number, {std::string(line), indent + "no_log: true"});
}

/// Modules hide the arguments they know to be secret, but the items of a
/// loop show in every line of output: a password passed in a loop leaks
/// unless the task sets `no_log`.
void checkNoLogPassword(const TaskCheck& check) {
  const auto& task = check.task;
  if (!hasLoop(task)) return;
  const auto names = task.argumentNames();
  bool password = std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.find("password") != std::string::npos; });
  // Locking an account passes no password.
  if (task.calls({"user"}) && isOn(task.argument("password_lock")) && !task.argument("password")) password = false;
  if (!password) return;
  const auto noLog = task.keyword("no_log");
  // A templated value only shows when the play runs: it counts as set.
  if (const auto text = scalarOf(noLog); text && (isTemplated(*text) || isTruthy(*text))) return;
  if (noLog) {
    if (auto* finding = check.reportAt("no-log-password", lineOf(noLog))) check.fixScalar(*finding, noLog, "true", false);
  } else if (auto* finding = check.reportMissing("no-log-password")) {
    attachNoLogLine(check, *finding);
  }
}

// ---- partial-become

void checkPartialBecome(const TaskCheck& check) {
  const auto& task = check.task;
  const auto becomeUser = task.keyword("become_user");
  if (!becomeUser || task.keyword("become") || task.becomeAbove) return;
  auto* finding = check.reportAt("partial-become", lineOf(becomeUser));
  // A task file's tasks may take `become` from the play that runs them.
  if (finding && !task.inPlay) {
    finding->severity = review::Severity::Low;
    finding->explanation += " Unless the play that runs these tasks turns `become` on, the task runs as the user "
                            "Ansible connects as.";
  }
}

void checkPlayBecome(const ReviewedFile& file, const AnsiblePlay& play, std::vector<review::Finding>& findings) {
  const auto becomeUser = play.node["become_user"];
  const int line = lineOf(becomeUser);
  if (!becomeUser || play.node["become"] || !file.isAdded(line)) return;
  auto finding = file.finding("partial-become", line);
  finding.scopeFirstLine = play.firstLine;
  finding.scopeLastLine = play.lastLine;
  findings.push_back(std::move(finding));
}

// ---- literal-compare

/// `x == True`, `x != false` and the like.
std::optional<std::size_t> literalComparison(std::string_view condition) {
  for (std::size_t at = 0; (at = condition.find('=', at)) != std::string_view::npos; ++at) {
    if (at == 0 || (condition[at - 1] != '=' && condition[at - 1] != '!') || at + 1 >= condition.size()) continue;
    auto rest = condition.substr(at + 1);
    if (rest.starts_with(' ')) rest.remove_prefix(1);
    for (const auto* literal : {"True", "true", "False", "false"})
      if (rest.starts_with(literal)) return at - 1;
  }
  return std::nullopt;
}

/// `x == true` becomes `x`, `x == false` becomes `not x`, when `x` is a
/// plain name (a variable, an attribute or an item).
std::optional<std::string> simplerCondition(std::string_view condition, std::size_t operatorAt) {
  const auto subject = trimmed(condition.substr(0, operatorAt));
  auto literal = trimmed(condition.substr(operatorAt + 2));
  if (subject.empty() || !std::all_of(subject.begin(), subject.end(), [](char c) {
        return isWordChar(c) || c == '.' || c == '[' || c == ']' || c == '\'' || c == '"';
      }))
    return std::nullopt;
  if (!isOneOf(literal, {"True", "true", "False", "false"})) return std::nullopt;
  const bool positive = (condition[operatorAt] == '=') == (literal.front() == 'T' || literal.front() == 't');
  return positive ? std::string(subject) : "not " + std::string(subject);
}

void checkLiteralCompare(const TaskCheck& check) {
  const auto when = check.task.keyword("when");
  std::vector<YAML::Node> conditions;
  if (isScalar(when)) conditions.push_back(when);
  if (isSequence(when))
    for (const auto& item : when)
      if (isScalar(item)) conditions.push_back(item);
  for (const auto& condition : conditions) {
    const auto text = condition.Scalar();
    const auto at = literalComparison(text);
    if (!at) continue;
    if (auto* finding = check.reportAt("literal-compare", lineOf(condition)))
      if (const auto simpler = simplerCondition(text, *at)) check.fixScalar(*finding, condition, *simpler, false);
    return;
  }
}

// ---- no-relative-paths

void checkRelativePaths(const TaskCheck& check) {
  const auto& task = check.task;
  const std::string_view folder = task.calls({"copy", "win_copy"})         ? "../files"
                                  : task.calls({"template"})               ? "../templates"
                                  : task.calls({"win_template"})           ? "../win_templates"
                                                                           : "";
  if (folder.empty()) return;
  if (const auto src = task.argument("src"); src && src->text.find(folder) != std::string::npos)
    check.reportAt("no-relative-paths", src->line);
}

// ---- latest

void checkLatestCheckout(const TaskCheck& check) {
  const auto& task = check.task;
  const bool git = task.calls({"git"});
  if (!git && !task.calls({"hg"})) return;
  const auto version = task.argument(git ? "version" : "revision");
  if (!version) {
    check.reportMissing("latest");
  } else if (version->text == (git ? "HEAD" : "default")) {
    check.reportAt("latest", version->line);
  }
}

// ---- no-handler

/// A condition that only asks whether another task changed something.
bool asksChanged(std::string_view condition) {
  constexpr std::string_view kProbes[] = {".changed", "|changed", "[\"changed\"]", "['changed']", "is changed"};
  for (const auto* word : {"and", "or", "not"})
    if (!findWholeWords(condition, word).empty()) return false;
  return std::any_of(std::begin(kProbes), std::end(kProbes),
                     [&](std::string_view probe) { return condition.find(probe) != std::string::npos; });
}

void checkNoHandler(const TaskCheck& check) {
  if (check.task.handler) return;
  auto when = check.task.keyword("when");
  if (isSequence(when) && when.size() == 1) when = when[0];
  if (const auto text = scalarOf(when); text && asksChanged(*text)) check.reportAt("no-handler", lineOf(when));
}

}  // namespace

bool checkAnsibleFile(const ReviewedFile& file, std::vector<review::Finding>& findings) {
  if (file.addedLines().empty()) return true;
  const auto& path = file.path();
  const bool handlersFile = path.starts_with("handlers/") || path.find("/handlers/") != std::string::npos;
  const auto parsed = readAnsibleFile(file.change().newText, file.lineCount(), handlersFile);
  if (!parsed) return false;
  try {
    for (const auto& play : parsed->plays) checkPlayBecome(file, play, findings);
    for (const auto& task : parsed->tasks) {
      if (!file.firstAddedIn(task.firstLine, task.lastLine)) continue;
      const TaskCheck check{file, task, findings};
      checkCommandTask(check);
      checkPackageLatest(check);
      checkIgnoreErrors(check);
      checkRiskyOctal(check);
      checkFilePermissions(check);
      checkNoLogPassword(check);
      checkPartialBecome(check);
      checkLiteralCompare(check);
      checkRelativePaths(check);
      checkLatestCheckout(check);
      checkNoHandler(check);
    }
  } catch (const std::exception&) {
    // yaml-cpp throws on some odd nodes (an alias used as a key, for one):
    // what was found so far stands, the rest of the file is left unchecked.
  }
  return true;
}

}  // namespace kestrelwood::rules
