#pragma once
// The plays and tasks of an Ansible YAML file, read with yaml-cpp: the tasks
// of every play (pre_tasks, tasks, post_tasks, handlers), of a task file (a
// top-level list of tasks), and of every block, rescue and always section,
// each with the lines it spans, the module it calls in whatever spelling
// (`apt`, `ansible.builtin.apt`, `action: apt ...`, `local_action:`) and
// its arguments, from a mapping, from `args` or from the free form.
#include <yaml-cpp/yaml.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/core/rules/ansible_free_form.hpp"

namespace kestrelwood::rules {

/// One argument of a task's module, wherever it was written.
struct ModuleArgument {
  YAML::Node value;  // the YAML value; undefined for a free-form argument
  std::string text;  // the scalar text (a free-form value as Ansible reads it); empty for collections
  int line = 0;      // the line of its key, or of the free-form string
  bool freeForm = false;
  bool isScalar() const { return freeForm || (value.IsDefined() && value.IsScalar()); }
};

struct AnsibleTask {
  YAML::Node node;    // the task's mapping
  int firstLine = 0;  // 1-based, inclusive: from its first key to its last line
  int lastLine = 0;   // (comments and blank lines before the next task left out)
  std::string module;      // the short name ("command", "apt"); empty for a block
  std::string collection;  // "ansible.builtin", "community.general", ...; empty for a short name
  YAML::Node moduleKey;    // the key naming the module (`action` / `local_action` for those forms)
  YAML::Node moduleArgs;   // a mapping of arguments, a free-form string, or null
  bool actionForm = false;  // written as `action: module args` or `local_action:`
  FreeForm freeForm;        // what the free-form string holds, if any
  bool handler = false;     // in a play's handlers (or a handlers file)
  bool inPlay = false;      // the play around it is in the file
  bool becomeAbove = false;  // the play or a block around it turns `become` on

  /// Whether the task calls one of `names` (short names) as Ansible's own
  /// module or as the module of a well-known collection of that name.
  bool calls(std::initializer_list<std::string_view> names) const;
  /// An argument of the module: from its mapping, from `args`, or from the
  /// free form, in that order.
  std::optional<ModuleArgument> argument(std::string_view name) const;
  /// The names of all the module's arguments.
  std::vector<std::string> argumentNames() const;
  /// The task keyword `name` (`when`, `no_log`, ...), undefined when absent.
  YAML::Node keyword(std::string_view name) const;
};

struct AnsiblePlay {
  YAML::Node node;
  int firstLine = 0;
  int lastLine = 0;
};

struct AnsibleFile {
  std::vector<AnsiblePlay> plays;
  std::vector<AnsibleTask> tasks;  // in document order
};

/// The file's plays and tasks; nullopt when the text is not YAML. The tasks
/// of a handlers file (`handlersFile`) are handlers. Never throws.
/// Documents are parsed one at a time (yaml-cpp's reading of a whole stream
/// never ends on some odd inputs, such as a lone ","). Work is bounded:
/// blocks nest at most a few levels deep, and at most a fixed number of list
/// items and keys is read in all (aliases can repeat a list any number of
/// times).
std::optional<AnsibleFile> readAnsibleFile(std::string_view text, int lineCount, bool handlersFile);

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
bool isTruthy(std::string_view text);
bool isTruthy(const YAML::Node& node);
/// A scalar Ansible reads as false: false, no, off (any case) or 0.
bool isFalsy(std::string_view text);
bool isFalsy(const YAML::Node& node);
/// A scalar that is one Jinja expression ("{{ ... }}"), whose value only
/// shows when the play runs.
bool isTemplated(std::string_view text);

/// Where the text of a single-line scalar starts on `line` (after its
/// opening quote), when the node's value is written there exactly as it
/// reads (plain, or quoted without escapes); nullopt otherwise.
std::optional<std::size_t> scalarTextColumn(std::string_view line, const YAML::Node& node);

}  // namespace kestrelwood::rules
