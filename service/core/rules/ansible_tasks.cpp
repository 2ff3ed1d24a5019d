#include "service/core/rules/ansible_tasks.hpp"

#include <algorithm>

#include "service/core/rules/line_text.hpp"

namespace kestrelwood::rules {
namespace {

constexpr int kMaxDepth = 12;
/// Items and keys read in all, aliases counted each time they are followed:
/// a list aliased from many places is read many times, so the work is
/// bounded by this rather than by the file's size.
constexpr std::size_t kMaxReads = 1000000;

/// Task keywords: every other key of a task names its module.
constexpr std::string_view kTaskKeywords[] = {
    "action",
    "always",
    "any_errors_fatal",
    "args",
    "async",
    "become",
    "become_exe",
    "become_flags",
    "become_method",
    "become_user",
    "block",
    "changed_when",
    "check_mode",
    "collections",
    "connection",
    "debugger",
    "delay",
    "delegate_facts",
    "delegate_to",
    "diff",
    "environment",
    "failed_when",
    "ignore_errors",
    "ignore_unreachable",
    "listen",
    "local_action",
    "loop",
    "loop_control",
    "module_defaults",
    "name",
    "no_log",
    "notify",
    "poll",
    "port",
    "register",
    "remote_user",
    "rescue",
    "retries",
    "run_once",
    "tags",
    "throttle",
    "timeout",
    "until",
    "vars",
    "when",
};

bool isTaskKeyword(std::string_view key) {
  return key.starts_with("with_") ||
         std::find(std::begin(kTaskKeywords), std::end(kTaskKeywords), key) != std::end(kTaskKeywords);
}

struct Entry {
  std::string key;
  YAML::Node keyNode;
  YAML::Node value;
  int line = 0;
};

/// The entries of a mapping with the lines their values span: from the key
/// to just before the next key, the last one to `endLine`. Each entry read
/// spends one of `reads`.
std::vector<std::pair<Entry, int>> entriesWithEnds(const YAML::Node& map, int endLine, std::size_t& reads) {
  std::vector<std::pair<Entry, int>> entries;
  for (auto it = map.begin(); it != map.end() && reads > 0; ++it, --reads) {
    auto key = scalarOf(it->first);
    if (!key) continue;
    entries.push_back({Entry{*key, it->first, it->second, lineOf(it->first)}, endLine});
  }
  for (std::size_t i = 0; i + 1 < entries.size(); ++i)
    entries[i].second = std::max(entries[i].first.line, entries[i + 1].first.line - 1);
  return entries;
}

struct DocumentRange {
  std::size_t begin = 0, end = 0;  // in the text
  int firstLine = 1, lastLine = 1;
};

/// Where the documents of a YAML stream lie: a line that starts with "---"
/// (alone or followed by a blank) starts a new one. Only the first few
/// documents are read: Ansible files hold one or two.
std::vector<DocumentRange> documentRanges(std::string_view text) {
  constexpr std::size_t kMaxDocuments = 16;
  std::vector<DocumentRange> ranges(1);
  int line = 1;
  for (std::size_t start = 0; start < text.size(); ++line) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view content(text.data() + start, end - start);
    const bool marker = content.starts_with("---") && (content.size() == 3 || isBlank(content[3]));
    if (marker && start > ranges.back().begin) {
      if (ranges.size() == kMaxDocuments) break;
      ranges.back().end = start;
      ranges.back().lastLine = line - 1;
      ranges.push_back({start, start, line, line});
    }
    ranges.back().end = end;
    ranges.back().lastLine = line;
    start = end + 1;
  }
  return ranges;
}

/// What a task takes from the plays and blocks around it.
struct Surroundings {
  bool handler = false;
  bool inPlay = false;
  bool becomeAbove = false;
};

/// Collections that hold modules under the names Ansible's own docs and
/// ansible-lint use for them (community.general.pacman is the pacman module).
constexpr std::string_view kKnownCollections[] = {
    "ansible.builtin", "ansible.legacy", "ansible.posix", "ansible.windows",
    "community.general", "community.windows", "chocolatey.chocolatey",
};

/// Modules whose free form is a command rather than `key=value` arguments.
bool isCommandLike(std::string_view module) { return isOneOf(module, {"command", "shell", "raw", "script"}); }

/// "ansible.builtin.apt" is the module apt of the collection ansible.builtin.
void setModule(AnsibleTask& task, std::string_view name) {
  const auto dot = name.rfind('.');
  const bool qualified = dot != std::string_view::npos && std::count(name.begin(), name.end(), '.') >= 2;
  task.module = qualified ? name.substr(dot + 1) : name;
  task.collection = qualified ? name.substr(0, dot) : std::string_view{};
}

void readFreeForm(AnsibleTask& task, std::string_view text) {
  task.freeForm = splitFreeForm(text, isCommandLike(task.module));
}

/// `action: apt name=git` and `local_action: {module: apt, name: git}`.
void readActionForm(AnsibleTask& task, const Entry& entry) {
  task.actionForm = true;
  task.moduleKey = entry.keyNode;
  task.moduleArgs = entry.value;
  if (const auto text = scalarOf(entry.value)) {
    const auto trimmedText = trimmed(*text);
    const auto space = trimmedText.find_first_of(" \t\n");
    setModule(task, trimmedText.substr(0, space));
    if (space != std::string_view::npos) readFreeForm(task, trimmedText.substr(space + 1));
  } else if (isMap(entry.value)) {
    if (const auto name = scalarOf(entry.value["module"])) setModule(task, *name);
  }
}

class TaskReader {
 public:
  TaskReader(AnsibleFile& file, std::vector<std::string_view> lines, bool handlersFile)
      : file_(file), lines_(std::move(lines)), handlersFile_(handlersFile) {}

  /// A top-level list: plays, or the tasks of a task file.
  void readDocument(const YAML::Node& root, int endLine) {
    if (!isSequence(root)) return;
    forEachItem(root, endLine, [&](const YAML::Node& item, int first, int last) {
      if (item["hosts"] || item["import_playbook"] || item["ansible.builtin.import_playbook"])
        readPlay(item, first, last);
      else
        readTask(item, first, last, 0, {.handler = handlersFile_});
    });
  }

 private:
  /// `last` without the blank and comment lines that end it: those stand
  /// before the next item and belong to it.
  int withoutTrailingComments(int first, int last) const {
    while (last > first && last <= static_cast<int>(lines_.size())) {
      const auto text = trimmed(withoutCr(lines_[static_cast<std::size_t>(last - 1)]));
      if (!text.empty() && text.front() != '#') break;
      --last;
    }
    return last;
  }

  template <typename Visit>
  void forEachItem(const YAML::Node& list, int endLine, Visit visit) {
    std::vector<YAML::Node> items;
    for (auto it = list.begin(); it != list.end() && reads_ > 0; ++it, --reads_) items.push_back(*it);
    for (std::size_t i = 0; i < items.size() && reads_ > 0; ++i) {
      if (!isMap(items[i])) continue;
      const int first = lineOf(items[i]);
      const int next = i + 1 < items.size() ? lineOf(items[i + 1]) : 0;
      const int last = next > first ? next - 1 : std::max(first, endLine);
      visit(items[i], first, withoutTrailingComments(first, last));
    }
  }

  static bool turnsBecomeOn(const YAML::Node& node) {
    const auto become = node["become"];
    return become && !isFalsy(become);
  }

  void readPlay(const YAML::Node& play, int first, int last) {
    file_.plays.push_back({play, first, last});
    const Surroundings around{.inPlay = true, .becomeAbove = turnsBecomeOn(play)};
    for (const auto& [entry, end] : entriesWithEnds(play, last, reads_)) {
      if (!isOneOf(entry.key, {"pre_tasks", "tasks", "post_tasks", "handlers"})) continue;
      auto inList = around;
      inList.handler = entry.key == "handlers";
      readTaskList(entry.value, end, 0, inList);
    }
  }

  void readTaskList(const YAML::Node& list, int endLine, int depth, const Surroundings& around) {
    if (!isSequence(list) || depth > kMaxDepth) return;
    forEachItem(list, endLine,
                [&](const YAML::Node& item, int first, int last) { readTask(item, first, last, depth, around); });
  }

  void readTask(const YAML::Node& node, int first, int last, int depth, const Surroundings& around) {
    AnsibleTask task;
    task.node = node;
    task.firstLine = first;
    task.lastLine = last;
    task.handler = around.handler;
    task.inPlay = around.inPlay;
    task.becomeAbove = around.becomeAbove;
    const auto entries = entriesWithEnds(node, last, reads_);
    const Entry* action = nullptr;
    for (const auto& [entry, end] : entries) {
      if (entry.key == "action" || entry.key == "local_action") action = &entry;
      if (isTaskKeyword(entry.key) || !task.module.empty()) continue;
      setModule(task, entry.key);
      task.moduleKey = entry.keyNode;
      task.moduleArgs = entry.value;
      if (const auto text = scalarOf(entry.value)) readFreeForm(task, *text);
    }
    if (task.module.empty() && action) readActionForm(task, *action);
    file_.tasks.push_back(task);
    auto inside = around;
    inside.becomeAbove = around.becomeAbove || turnsBecomeOn(node);
    for (const auto& [entry, end] : entries)
      if (entry.key == "block" || entry.key == "rescue" || entry.key == "always")
        readTaskList(entry.value, end, depth + 1, inside);
  }

  AnsibleFile& file_;
  std::vector<std::string_view> lines_;
  bool handlersFile_ = false;
  std::size_t reads_ = kMaxReads;
};

bool isWordNoCase(std::string_view text, std::initializer_list<std::string_view> words) {
  const auto lower = lowerAscii(trimmed(text));
  return std::find(words.begin(), words.end(), lower) != words.end();
}

}  // namespace

bool AnsibleTask::calls(std::initializer_list<std::string_view> names) const {
  if (!collection.empty() &&
      std::find(std::begin(kKnownCollections), std::end(kKnownCollections), collection) == std::end(kKnownCollections))
    return false;
  return isOneOf(module, names);
}

std::optional<ModuleArgument> AnsibleTask::argument(std::string_view name) const {
  const std::string key(name);
  for (const auto& map : {moduleArgs, node["args"]}) {
    if (!isMap(map)) continue;
    for (auto it = map.begin(); it != map.end(); ++it) {
      if (scalarOf(it->first) != key) continue;
      return ModuleArgument{it->second, scalarOf(it->second).value_or(""), lineOf(it->first), false};
    }
  }
  for (const auto& argument : freeForm.arguments)
    if (argument.key == name)
      return ModuleArgument{YAML::Node(YAML::NodeType::Undefined), argument.value, lineOf(moduleArgs), true};
  return std::nullopt;
}

std::vector<std::string> AnsibleTask::argumentNames() const {
  std::vector<std::string> names;
  for (const auto& map : {moduleArgs, node["args"]})
    if (isMap(map))
      for (auto it = map.begin(); it != map.end(); ++it)
        if (auto key = scalarOf(it->first)) names.push_back(std::move(*key));
  for (const auto& argument : freeForm.arguments) names.push_back(argument.key);
  return names;
}

YAML::Node AnsibleTask::keyword(std::string_view name) const {
  const auto value = node[std::string(name)];
  return value ? value : YAML::Node(YAML::NodeType::Undefined);
}

int lineOf(const YAML::Node& node) {
  if (!node.IsDefined()) return 0;
  const auto mark = node.Mark();
  return mark.is_null() || mark.line < 0 ? 0 : mark.line + 1;
}

std::optional<std::string> scalarOf(const YAML::Node& node) {
  if (!isScalar(node)) return std::nullopt;
  return node.Scalar();
}

bool isTruthy(std::string_view text) { return isWordNoCase(text, {"true", "yes", "on", "1"}); }

bool isTruthy(const YAML::Node& node) {
  const auto text = scalarOf(node);
  return text && isTruthy(*text);
}

bool isFalsy(std::string_view text) { return isWordNoCase(text, {"false", "no", "off", "0"}); }

bool isFalsy(const YAML::Node& node) {
  const auto text = scalarOf(node);
  return text && isFalsy(*text);
}

bool isTemplated(std::string_view text) {
  text = trimmed(text);
  return text.starts_with("{{") && text.ends_with("}}");
}

std::optional<std::size_t> scalarTextColumn(std::string_view line, const YAML::Node& node) {
  const auto text = scalarOf(node);
  if (!text || text->empty() || !node.IsDefined() || node.Mark().is_null()) return std::nullopt;
  const auto column = static_cast<std::size_t>(std::max(0, node.Mark().column));
  if (column >= line.size()) return std::nullopt;
  const char first = line[column];
  const bool quoted = first == '"' || first == '\'';
  const auto start = quoted ? column + 1 : column;
  if (line.substr(start, text->size()) != *text) return std::nullopt;
  const auto after = start + text->size();
  if (quoted) return after < line.size() && line[after] == first ? std::optional(start) : std::nullopt;
  // A plain scalar ends the line, or is followed by a comment or by the
  // punctuation of a flow collection; anything else means it reads otherwise.
  const auto rest = trimmed(line.substr(after));
  if (!rest.empty() && std::string_view("#,}]").find(rest.front()) == std::string_view::npos) return std::nullopt;
  return start;
}

std::optional<AnsibleFile> readAnsibleFile(std::string_view text, int lineCount, bool handlersFile) {
  AnsibleFile file;
  try {
    TaskReader reader(file, splitLines(text), handlersFile);
    const auto documents = documentRanges(text);
    for (const auto& range : documents) {
      // Each document is parsed alone, after blank lines that stand for the
      // ones before it, so that its marks are the file's line numbers.
      std::string source(static_cast<std::size_t>(range.firstLine - 1), '\n');
      source.append(text.substr(range.begin, range.end - range.begin));
      const auto document = YAML::Load(source);
      reader.readDocument(document, std::min(range.lastLine, lineCount));
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return file;
}

}  // namespace kestrelwood::rules
