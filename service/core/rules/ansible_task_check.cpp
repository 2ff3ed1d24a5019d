#include "service/core/rules/ansible_task_check.hpp"

#include "service/core/rules/line_text.hpp"

namespace kestrelwood::rules {
namespace {

review::Finding* scoped(const TaskCheck& check, std::string_view rule, int line) {
  auto finding = check.file.finding(rule, line);
  finding.scopeFirstLine = check.task.firstLine;
  finding.scopeLastLine = check.task.lastLine;
  check.findings.push_back(std::move(finding));
  return &check.findings.back();
}

}  // namespace

review::Finding* TaskCheck::reportAt(std::string_view rule, int line) const {
  if (line <= 0) return reportMissing(rule);
  if (line < task.firstLine || line > task.lastLine || !file.isAdded(line)) return nullptr;
  return scoped(*this, rule, line);
}

review::Finding* TaskCheck::reportMissing(std::string_view rule) const {
  const auto line = file.isAdded(task.firstLine) ? std::optional(task.firstLine)
                                                 : file.firstAddedIn(task.firstLine, task.lastLine);
  return line ? scoped(*this, rule, *line) : nullptr;
}

void TaskCheck::fixLine(review::Finding& finding, int number, std::vector<std::string> lines) const {
  if (number != finding.line) return;
  file.attachFix(finding, number, 1, std::move(lines), "yaml");
}

void TaskCheck::fixScalar(review::Finding& finding, const YAML::Node& node, const std::string& replacement,
                          bool insert) const {
  const int number = lineOf(node);
  const auto line = withoutCr(file.line(number));
  const auto column = scalarTextColumn(line, node);
  if (!column) return;
  const auto replaced = insert ? 0 : node.Scalar().size();
  fixLine(finding, number,
          {std::string(line.substr(0, *column)) + replacement + std::string(line.substr(*column + replaced))});
}

}  // namespace kestrelwood::rules
