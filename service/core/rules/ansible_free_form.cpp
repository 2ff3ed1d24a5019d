#include "service/core/rules/ansible_free_form.hpp"

#include <algorithm>

#include "service/core/rules/line_text.hpp"

namespace kestrelwood::rules {
namespace {

/// The options command, shell, raw and script take from their free form;
/// any other `word=value` there is part of the command.
bool isCommandOption(std::string_view key) {
  return isOneOf(key, {"creates", "removes", "chdir", "executable", "warn", "stdin", "stdin_add_newline",
                       "strip_empty_ends", "expand_argument_vars"});
}

bool isSeparator(char c) { return isBlank(c) || c == '\n'; }

/// Where the word starting at `begin` ends: at a blank outside quotes and
/// Jinja delimiters.
std::size_t wordEnd(std::string_view text, std::size_t begin) {
  char quote = 0;
  int jinja = 0;
  std::size_t i = begin;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (quote) {
      if (c == '\\' && quote == '"') ++i;
      else if (c == quote) quote = 0;
    } else if (c == '{' && (next == '{' || next == '%' || next == '#')) {
      ++jinja;
      ++i;
    } else if (jinja > 0 && (c == '}' || c == '%' || c == '#') && next == '}') {
      --jinja;
      ++i;
    } else if (jinja == 0 && (c == '"' || c == '\'')) {
      quote = c;
    } else if (jinja == 0 && isSeparator(c)) {
      break;
    }
  }
  return std::min(i, text.size());
}

bool isIdentifier(std::string_view word) {
  if (word.empty() || isAsciiDigit(word.front())) return false;
  for (const char c : word)
    if (!isWordChar(c)) return false;
  return true;
}

std::string unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return std::string(value.substr(1, value.size() - 2));
  return std::string(value);
}

}  // namespace

FreeForm splitFreeForm(std::string_view text, bool commandLike) {
  FreeForm form;
  std::size_t rawFrom = 0;  // the command keeps the text between arguments as written
  for (std::size_t i = 0; i < text.size();) {
    if (isSeparator(text[i])) {
      ++i;
      continue;
    }
    const auto begin = i;
    i = wordEnd(text, begin);
    const auto word = text.substr(begin, i - begin);
    const auto equals = word.find('=');
    if (equals == std::string_view::npos) continue;
    const auto key = word.substr(0, equals);
    if (!isIdentifier(key) || (commandLike && !isCommandOption(key))) continue;
    form.arguments.push_back({std::string(key), unquoted(word.substr(equals + 1))});
    form.rawParams += text.substr(rawFrom, begin - rawFrom);
    rawFrom = i;
    while (rawFrom < text.size() && isBlank(text[rawFrom])) ++rawFrom;
  }
  form.rawParams += text.substr(std::min(rawFrom, text.size()));
  form.rawParams = std::string(trimmed(form.rawParams));
  return form;
}

std::string withoutJinja(std::string_view text) {
  struct Delimiters {
    std::string_view opening, closing, placeholder;
    bool unclosed = false;  // no closing after some opening: none after a later one either
  };
  Delimiters kinds[] = {{"{{", "}}", "JINJA_EXPRESSION"}, {"{%", "%}", "JINJA_STATEMENT"}, {"{#", "#}", "JINJA_COMMENT"}};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto* kind = std::find_if(std::begin(kinds), std::end(kinds),
                              [&](const Delimiters& k) { return !k.unclosed && text.substr(i).starts_with(k.opening); });
    const auto end = kind == std::end(kinds) ? std::string_view::npos : text.find(kind->closing, i + 2);
    if (end == std::string_view::npos) {
      if (kind != std::end(kinds)) kind->unclosed = true;
      out += text[i++];
      continue;
    }
    out += kind->placeholder;
    i = end + 2;
  }
  return out;
}

}  // namespace kestrelwood::rules
