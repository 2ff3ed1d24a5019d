#pragma once
// The regular expressions of custom rules: RE2, whose matching time is
// linear in the line whatever the pattern, compiled the same way when the
// settings are read (to refuse a bad one) and when a review runs them.
#include <re2/re2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kestrelwood::settings {

/// A longer pattern is refused before RE2 sees it.
inline constexpr std::size_t kMaxPatternLength = 1024;
/// What one compiled pattern may hold (program and match cache); a pattern
/// that needs more is refused, and matching stays within it.
inline constexpr std::int64_t kPatternMemoryBytes = 2 * 1024 * 1024;

/// `pattern` compiled (UTF-8, case-sensitive, nothing logged), or null
/// with `problem` set to a phrase such as "is not a valid regular
/// expression (missing ): (a)".
std::unique_ptr<const re2::RE2> compileCustomPattern(std::string_view pattern, std::string& problem);

/// Whether `fix` only names groups `pattern` has (`\0`..`\9`, `\\`); sets
/// `problem` otherwise.
bool checkFixTemplate(const re2::RE2& pattern, std::string_view fix, std::string& problem);

}  // namespace kestrelwood::settings
