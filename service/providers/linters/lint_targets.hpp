#pragma once
// Which changed files each installed linter looks at, by name and, for
// shell scripts without an extension, by their `#!` line. Pure functions
// of the path and the text; safe from any thread.
#include <string_view>

namespace kestrelwood::providers {

/// A script shellcheck understands: its `#!` line names sh, bash, dash or
/// ksh (directly or through env), or it has none and is named *.sh or
/// *.bash. A `#!` line naming another interpreter (zsh, python, ...) wins
/// over the name, since shellcheck would refuse the file.
bool isShellScript(std::string_view path, std::string_view text);

/// *.yml or *.yaml, in any letter case.
bool isYamlPath(std::string_view path);

/// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or
/// values past U+10FFFF).
bool isValidUtf8(std::string_view text);

/// *.c, *.cc, *.cpp, *.cxx, *.h or *.hpp, in any letter case.
bool isCFamilyPath(std::string_view path);

}  // namespace kestrelwood::providers
