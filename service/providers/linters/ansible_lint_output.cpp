#include "service/providers/linters/ansible_lint_output.hpp"

#include <nlohmann/json.hpp>

#include "service/core/rules/rule_catalogue.hpp"

namespace kestrelwood::providers {
namespace {

using nlohmann::json;

const json* member(const json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

const json* stringMember(const json& object, const char* name) {
  const auto* value = member(object, name);
  return value && value->is_string() ? value : nullptr;
}

/// A line number given as N or as {"line": N}; 0 when it is neither.
int lineFrom(const json* value) {
  if (value && value->is_object()) value = member(*value, "line");
  if (!value || !value->is_number_integer()) return 0;
  const auto number = value->get<long long>();
  return number > 0 && number < (1LL << 30) ? static_cast<int>(number) : 0;
}

int lineOf(const json& location) {
  if (const auto* lines = member(location, "lines")) return lineFrom(member(*lines, "begin"));
  if (const auto* positions = member(location, "positions")) return lineFrom(member(*positions, "begin"));
  return 0;
}

/// "no-changed-when" and "yaml[truthy]" as they are; "[E301] Commands ..."
/// as "E301".
std::string ruleIdOf(const std::string& checkName) {
  if (checkName.starts_with("[")) {
    const auto close = checkName.find(']');
    if (close != std::string::npos && close > 1) return checkName.substr(1, close - 1);
  }
  return checkName.substr(0, checkName.find(' '));
}

/// ansible-lint rates how much a rule matters to its own users, mostly
/// hygiene; a rule the offline reviewer has too takes that rule's severity,
/// so one problem weighs the same whoever reports it; the others are at
/// most medium.
review::Severity severityOf(const std::string& ruleId, const std::string& severity) {
  const auto bare = std::string_view(ruleId).substr(0, ruleId.find('['));
  for (const auto& rule : rules::ruleCatalogue())
    for (const auto name : rules::splitIds(rule.knownAs.ansibleLint))
      if (name == ruleId || name == bare) return rule.severity;
  if (severity == "blocker" || severity == "critical") return review::Severity::Medium;
  return review::Severity::Low;
}

std::string recommendationFor(const json& problem, const std::string& ruleId) {
  if (const auto* url = stringMember(problem, "url")) {
    const auto& text = url->get_ref<const std::string&>();
    if (text.starts_with("https://") && text.find_first_of(" \t\r\n") == std::string::npos) return "See " + text + ".";
  }
  // The documentation names the rule without its sub-rule: yaml[truthy] → yaml.
  return "See https://ansible.readthedocs.io/projects/lint/rules/" + ruleId.substr(0, ruleId.find('[')) + "/.";
}

}  // namespace

std::optional<std::vector<LinterProblem>> parseAnsibleLintOutput(std::string_view output) {
  if (isBlankOutput(output)) return std::vector<LinterProblem>{};
  const auto root = json::parse(output, nullptr, false);
  if (!root.is_array()) return std::nullopt;

  std::vector<LinterProblem> problems;
  for (const auto& entry : root) {
    const auto* checkName = stringMember(entry, "check_name");
    const auto* description = stringMember(entry, "description");
    const auto* location = member(entry, "location");
    const auto* path = location ? stringMember(*location, "path") : nullptr;
    if (!checkName || !description || !path) return std::nullopt;

    LinterProblem problem;
    problem.file = reportedPath(path->get<std::string>());
    problem.line = lineOf(*location);
    problem.ruleId = ruleIdOf(checkName->get<std::string>());
    if (problem.ruleId.empty()) return std::nullopt;
    const auto* severity = stringMember(entry, "severity");
    problem.severity = severityOf(problem.ruleId, severity ? severity->get<std::string>() : "");
    // A rule of the project's warn_list is reported as a warning: ansible-lint
    // would not fail for it, so neither is it more than low here.
    if (const auto* level = stringMember(entry, "level"); level && level->get_ref<const std::string&>() == "warning")
      problem.severity = review::Severity::Low;
    problem.message = description->get<std::string>();
    if (const auto* content = member(entry, "content")) {
      if (const auto* body = stringMember(*content, "body"); body && !body->get_ref<const std::string&>().empty())
        problem.message += " (" + body->get<std::string>() + ")";
    }
    problem.recommendation = recommendationFor(entry, problem.ruleId);
    problems.push_back(std::move(problem));
  }
  return problems;
}

}  // namespace kestrelwood::providers
