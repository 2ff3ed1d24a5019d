#pragma once
// Reads what `yamllint -f parsable` prints, one problem a line:
// "<file>:<line>:<column>: [<level>] <message> (<rule>)".
#include <optional>
#include <string_view>
#include <vector>

#include "service/providers/linters/linter_problem.hpp"

namespace kestrelwood::providers {

/// The problems of the output; error → medium, warning → low. A message
/// without a "(<rule>)" ending gets the rule id "yamllint". nullopt when a
/// non-blank line does not have that shape or names another level.
std::optional<std::vector<LinterProblem>> parseYamllintOutput(std::string_view output);

}  // namespace kestrelwood::providers
