#include "service/providers/linters/lint_targets.hpp"

#include <initializer_list>

#include "service/core/rules/line_text.hpp"

namespace kestrelwood::providers {
namespace {

using rules::toLowerAscii;

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const auto tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i)
    if (toLowerAscii(tail[i]) != suffix[i]) return false;
  return true;
}

bool endsWithAny(std::string_view path, std::initializer_list<std::string_view> suffixes) {
  for (const auto suffix : suffixes)
    if (endsWithNoCase(path, suffix)) return true;
  return false;
}

std::string_view baseName(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

/// Splits off the next blank-separated word of `rest`.
std::string_view nextWord(std::string_view& rest) {
  std::size_t start = 0;
  while (start < rest.size() && rules::isBlank(rest[start])) ++start;
  std::size_t end = start;
  while (end < rest.size() && !rules::isBlank(rest[end])) ++end;
  const auto word = rest.substr(start, end - start);
  rest.remove_prefix(end);
  return word;
}

/// The program a `#!` line runs: its first word, or for env the first word
/// that is neither an option nor a NAME=value setting.
std::string_view interpreterOf(std::string_view line) {
  auto rest = line;
  auto program = baseName(nextWord(rest));
  if (program != "env") return program;
  for (auto word = nextWord(rest); !word.empty(); word = nextWord(rest)) {
    if (word.front() == '-' || word.find('=') != std::string_view::npos) continue;
    return baseName(word);
  }
  return {};
}

}  // namespace

bool isShellScript(std::string_view path, std::string_view text) {
  if (text.starts_with("#!")) {
    const auto lineEnd = text.find('\n');
    const auto line = text.substr(2, lineEnd == std::string_view::npos ? lineEnd : lineEnd - 2);
    return rules::isOneOf(interpreterOf(line), {"sh", "bash", "dash", "ksh"});
  }
  return endsWithAny(path, {".sh", ".bash"});
}

bool isYamlPath(std::string_view path) { return endsWithAny(path, {".yml", ".yaml"}); }

bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (second < low || second > high) return false;
    for (std::size_t k = 2; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

bool isCFamilyPath(std::string_view path) { return endsWithAny(path, {".c", ".cc", ".cpp", ".cxx", ".h", ".hpp"}); }

}  // namespace kestrelwood::providers
