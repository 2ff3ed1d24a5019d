#include "service/check/rule_rows.hpp"

#include <string>

namespace kestrelwood::check {

using nlohmann::json;

json knownIdsJson(const rules::KnownIds& known) {
  json ids = json::object();
  const auto add = [&](const char* name, std::string_view field) {
    if (field.empty()) return;
    json list = json::array();
    for (const auto id : rules::splitIds(field)) list.push_back(std::string(id));
    ids[name] = std::move(list);
  };
  add("ansible_lint", known.ansibleLint);
  add("avd", known.avd);
  add("tfsec", known.tfsec);
  add("checkov", known.checkov);
  add("gitleaks", known.gitleaks);
  add("tflint", known.tflint);
  return ids;
}

json ruleRowJson(const rules::Rule& rule) {
  json templates = json::array();
  for (const auto name : rules::templatesOf(rule.family)) templates.push_back(std::string(name));
  return {{"id", std::string(rule.id)},
          {"title", std::string(rule.title)},
          {"severity", std::string(review::severityWord(rule.severity))},
          {"category", std::string(rule.category)},
          {"family", std::string(rules::familyWord(rule.family))},
          {"templates", std::move(templates)},
          {"explanation", std::string(rule.explanation)},
          {"recommendation", std::string(rule.recommendation)},
          {"known_as", knownIdsJson(rule.knownAs)}};
}

}  // namespace kestrelwood::check
