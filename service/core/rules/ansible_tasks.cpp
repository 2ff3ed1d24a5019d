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

/// "ansible.builtin.apt" and "community.general.npm" name the modules apt and npm.
std::string shortModuleName(const std::string& name) {
  if (std::count(name.begin(), name.end(), '.') == 2) return name.substr(name.rfind('.') + 1);
  return name;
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
std::vector<DocumentRange> documentRanges(const std::string& text) {
  constexpr std::size_t kMaxDocuments = 16;
  std::vector<DocumentRange> ranges(1);
  int line = 1;
  for (std::size_t start = 0; start < text.size(); ++line) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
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

class TaskReader {
 public:
  explicit TaskReader(std::vector<AnsibleTask>& tasks) : tasks_(tasks) {}

  /// A top-level list: plays, or the tasks of a task file.
  void readDocument(const YAML::Node& root, int endLine) {
    if (!isSequence(root)) return;
    forEachItem(root, endLine, [&](const YAML::Node& item, int first, int last) {
      if (item["hosts"] || item["import_playbook"] || item["ansible.builtin.import_playbook"])
        readPlay(item, last);
      else
        readTask(item, first, last, 0);
    });
  }

 private:
  template <typename Visit>
  void forEachItem(const YAML::Node& list, int endLine, Visit visit) {
    std::vector<YAML::Node> items;
    for (auto it = list.begin(); it != list.end() && reads_ > 0; ++it, --reads_) items.push_back(*it);
    for (std::size_t i = 0; i < items.size() && reads_ > 0; ++i) {
      if (!isMap(items[i])) continue;
      const int first = lineOf(items[i]);
      const int next = i + 1 < items.size() ? lineOf(items[i + 1]) : 0;
      const int last = next > first ? next - 1 : std::max(first, endLine);
      visit(items[i], first, last);
    }
  }

  void readPlay(const YAML::Node& play, int endLine) {
    for (const auto& [entry, end] : entriesWithEnds(play, endLine, reads_))
      if (entry.key == "pre_tasks" || entry.key == "tasks" || entry.key == "post_tasks" || entry.key == "handlers")
        readTaskList(entry.value, end, 0);
  }

  void readTaskList(const YAML::Node& list, int endLine, int depth) {
    if (!isSequence(list) || depth > kMaxDepth) return;
    forEachItem(list, endLine,
                [&](const YAML::Node& item, int first, int last) { readTask(item, first, last, depth); });
  }

  void readTask(const YAML::Node& node, int first, int last, int depth) {
    AnsibleTask task;
    task.node = node;
    task.firstLine = first;
    task.lastLine = last;
    const auto entries = entriesWithEnds(node, last, reads_);
    for (const auto& [entry, end] : entries) {
      if (isTaskKeyword(entry.key) || !task.module.empty()) continue;
      task.module = shortModuleName(entry.key);
      task.moduleKey = entry.keyNode;
      task.moduleArgs = entry.value;
    }
    tasks_.push_back(task);
    for (const auto& [entry, end] : entries)
      if (entry.key == "block" || entry.key == "rescue" || entry.key == "always")
        readTaskList(entry.value, end, depth + 1);
  }

  std::vector<AnsibleTask>& tasks_;
  std::size_t reads_ = kMaxReads;
};

bool isWordNoCase(std::string_view text, std::initializer_list<std::string_view> words) {
  const auto lower = lowerAscii(text);
  return std::find(words.begin(), words.end(), lower) != words.end();
}

}  // namespace

int lineOf(const YAML::Node& node) {
  if (!node.IsDefined()) return 0;
  const auto mark = node.Mark();
  return mark.is_null() || mark.line < 0 ? 0 : mark.line + 1;
}

std::optional<std::string> scalarOf(const YAML::Node& node) {
  if (!isScalar(node)) return std::nullopt;
  return node.Scalar();
}

bool isTruthy(const YAML::Node& node) {
  const auto text = scalarOf(node);
  return text && isWordNoCase(*text, {"true", "yes", "on", "1"});
}

bool isFalsy(const YAML::Node& node) {
  const auto text = scalarOf(node);
  return text && isWordNoCase(*text, {"false", "no", "off", "0"});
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

std::optional<std::vector<AnsibleTask>> readAnsibleTasks(const std::string& text, int lineCount) {
  std::vector<AnsibleTask> tasks;
  try {
    TaskReader reader(tasks);
    const auto documents = documentRanges(text);
    for (const auto& range : documents) {
      // Each document is parsed alone, after blank lines that stand for the
      // ones before it, so that its marks are the file's line numbers.
      const auto document = YAML::Load(std::string(static_cast<std::size_t>(range.firstLine - 1), '\n') +
                                       text.substr(range.begin, range.end - range.begin));
      reader.readDocument(document, std::min(range.lastLine, lineCount));
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return tasks;
}

}  // namespace kestrelwood::rules
