#pragma once
// One Ansible task under review, and how its findings are made: on the
// line that holds the problem when the change added that line, else (for
// something the task lacks) on the task's first line, or its first added
// line; each finding scoped to the task's lines, and a fix attached only
// when it replaces the line the finding names.
#include <string>
#include <string_view>
#include <vector>

#include "service/core/review/finding.hpp"
#include "service/core/rules/ansible_tasks.hpp"
#include "service/core/rules/reviewed_file.hpp"

namespace kestrelwood::rules {

struct TaskCheck {
  const ReviewedFile& file;
  const AnsibleTask& task;
  std::vector<review::Finding>& findings;

  /// A finding of `rule` on `line`, the line that holds the problem; none
  /// when the change did not add that line (the problem was there before).
  /// A `line` of 0 (not known) counts as something missing.
  review::Finding* reportAt(std::string_view rule, int line) const;
  /// A finding of `rule` for something the task lacks: on its first line
  /// when added, else on its first added line.
  review::Finding* reportMissing(std::string_view rule) const;

  /// Gives `finding` the fix that replaces line `number` by `lines`, when
  /// that is the line the finding names.
  void fixLine(review::Finding& finding, int number, std::vector<std::string> lines) const;
  /// Replaces the text of the single-line scalar `node` by `replacement`,
  /// or inserts `replacement` before it when `insert` is set.
  void fixScalar(review::Finding& finding, const YAML::Node& node, const std::string& replacement, bool insert) const;
};

/// The rules on command, shell and raw tasks: no-changed-when,
/// command-instead-of-module, command-instead-of-shell, risky-shell-pipe,
/// inline-env-var.
void checkCommandTask(const TaskCheck& check);

}  // namespace kestrelwood::rules
