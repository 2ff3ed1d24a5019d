#pragma once
// Reads what `shellcheck -f json1` prints: {"comments": [{"file", "line",
// "level", "code", "message", ...}, ...]}.
#include <optional>
#include <string_view>
#include <vector>

#include "service/providers/linters/linter_problem.hpp"

namespace kestrelwood::providers {

/// The problems of the output; rule ids "SC<code>"; error → high, warning →
/// medium, info and style (and any other level) → low. Empty output means
/// none. nullopt when the output is not that JSON shape.
std::optional<std::vector<LinterProblem>> parseShellcheckOutput(std::string_view output);

}  // namespace kestrelwood::providers
