#pragma once
// Reads what `ansible-lint -f codeclimate` prints: a JSON array of Code
// Climate records, one per problem, each with "check_name" (the rule id,
// possibly with a sub-rule: "yaml[truthy]"; some releases wrote
// "[E301] ..."), "severity" ("info", "minor", "major", "critical" or
// "blocker"), "description", optional "url", optional "content": {"body":
// details}, and "location": {"path", "lines": {"begin": N}} or {"path",
// "positions": {"begin": {"line": N, ...}}} (older releases: "lines":
// {"begin": {"line": N}}).
#include <optional>
#include <string_view>
#include <vector>

#include "service/providers/linters/linter_problem.hpp"

namespace kestrelwood::providers {

/// The problems of the output; blocker and critical → high, major → medium,
/// minor, info and anything else → low. The message is the description,
/// followed by the details when there are any. nullopt when the output is
/// not that JSON shape.
std::optional<std::vector<LinterProblem>> parseAnsibleLintOutput(std::string_view output);

}  // namespace kestrelwood::providers
