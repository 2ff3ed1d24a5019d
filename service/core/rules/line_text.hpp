#pragma once
// Small byte-level helpers shared by the line scanners. Everything is ASCII:
// bytes of multi-byte characters (and invalid UTF-8) are never letters,
// digits or spaces here, so they simply end words and runs.
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelwood::rules {

inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
inline bool isAsciiAlnum(char c) { return isAsciiDigit(c) || isAsciiUpper(c) || isAsciiLower(c); }
inline bool isWordChar(char c) { return isAsciiAlnum(c) || c == '_'; }
inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
inline char toLowerAscii(char c) { return isAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

/// The text without a trailing '\r' (the line of a CRLF file, as written back).
inline std::string_view withoutCr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

inline std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

/// Leading spaces and tabs of a line.
inline std::size_t indentation(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i;
}

inline bool isOneOf(std::string_view value, std::initializer_list<std::string_view> options) {
  return std::find(options.begin(), options.end(), value) != options.end();
}

/// Whether any of `parts` occurs in `text`.
inline bool containsAny(std::string_view text, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(),
                     [&](std::string_view part) { return text.find(part) != std::string_view::npos; });
}

/// The leading spaces and tabs of a line, as text.
inline std::string_view leadingBlanks(std::string_view line) { return line.substr(0, indentation(line)); }

/// Lower-cased copy of ASCII letters; other bytes unchanged, so positions match.
std::string lowerAscii(std::string_view text);

/// The lines of a text split at '\n' (a '\r' before it stays in the line).
/// A final line feed ends the last line and adds no empty one.
std::vector<std::string_view> splitLines(std::string_view text);

/// Whether `word` occurs at `pos` of `text` with no word character right
/// before or after it.
bool isWholeWordAt(std::string_view text, std::size_t pos, std::size_t length);

/// Positions of `word` in `text` as a whole word, left to right.
std::vector<std::size_t> findWholeWords(std::string_view text, std::string_view word);

/// A copy of `text` with every occurrence of `from` replaced by `to`.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace kestrelwood::rules
