#pragma once
// Reads what cppcheck prints (on standard error) with the template
// "{file}:{line}:{column}:{severity}:{id}:{message}", one problem a line.
#include <optional>
#include <string_view>
#include <vector>

#include "service/providers/linters/linter_problem.hpp"

namespace kestrelwood::providers {

/// The template cppcheck is run with; the parser reads exactly this.
inline constexpr std::string_view kCppcheckTemplate = "{file}:{line}:{column}:{severity}:{id}:{message}";

/// The problems of the output; error → high, warning → medium, any other
/// severity (style, performance, portability, information) → low. nullopt
/// when a non-blank line does not have that shape.
std::optional<std::vector<LinterProblem>> parseCppcheckOutput(std::string_view output);

}  // namespace kestrelwood::providers
