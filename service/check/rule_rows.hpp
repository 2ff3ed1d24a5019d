#pragma once
// The rule catalogue as JSON: one object per rule for `kestrelwood-review
// rules --format json`, and the well-known ids a report shows beside a rule.
#include <nlohmann/json.hpp>

#include "service/core/rules/rule_catalogue.hpp"

namespace kestrelwood::check {

/// {"ansible_lint": [...], "avd": [...], "tfsec": [...], "checkov": [...],
/// "gitleaks": [...], "tflint": [...]}, each field only when the rule has it.
nlohmann::json knownIdsJson(const rules::KnownIds& known);

/// {id, title, severity, category, family, templates, explanation,
/// recommendation, known_as}.
nlohmann::json ruleRowJson(const rules::Rule& rule);

}  // namespace kestrelwood::check
