#pragma once
// The tasks of an Ansible YAML file, read with yaml-cpp: the tasks of every
// play (pre_tasks, tasks, post_tasks, handlers), of a task file (a top-level
// list of tasks), and of every block, rescue and always section, each with
// the lines it spans and the module it calls.
#include <yaml-cpp/yaml.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelwood::rules {

struct AnsibleTask {
  YAML::Node node;    // the task's mapping
  int firstLine = 0;  // 1-based, inclusive: from its first key to just before the next task
  int lastLine = 0;
  std::string module;  // short name ("command", "apt"): the last part of a collection name; empty for a block
  YAML::Node moduleKey;
  YAML::Node moduleArgs;  // a free-form string, a mapping of arguments, or null
};

/// The file's tasks in document order; nullopt when the text is not YAML.
/// Never throws. Documents are parsed one at a time (yaml-cpp's reading of
/// a whole stream never ends on some odd inputs, such as a lone ","). Work is bounded: blocks nest at most a few levels deep, and
/// at most a fixed number of list items and keys is read in all (aliases can
/// repeat a list any number of times).
std::optional<std::vector<AnsibleTask>> readAnsibleTasks(const std::string& text, int lineCount);

/// Kind tests that hold no surprise: yaml-cpp throws when asked the type of
/// a node looked up under a missing key; these answer false instead.
inline bool isMap(const YAML::Node& node) { return node.IsDefined() && node.IsMap(); }
inline bool isSequence(const YAML::Node& node) { return node.IsDefined() && node.IsSequence(); }
inline bool isScalar(const YAML::Node& node) { return node.IsDefined() && node.IsScalar(); }

/// The 1-based line of a node, or 0 when it has none.
int lineOf(const YAML::Node& node);

/// The scalar text of a node, or nullopt for anything else.
std::optional<std::string> scalarOf(const YAML::Node& node);

/// A scalar Ansible reads as true: true, yes, on (any case) or 1.
bool isTruthy(const YAML::Node& node);
/// A scalar Ansible reads as false: false, no, off (any case) or 0.
bool isFalsy(const YAML::Node& node);

/// Where the text of a single-line scalar starts on `line` (after its
/// opening quote), when the node's value is written there exactly as it
/// reads (plain, or quoted without escapes); nullopt otherwise.
std::optional<std::size_t> scalarTextColumn(std::string_view line, const YAML::Node& node);

}  // namespace kestrelwood::rules
