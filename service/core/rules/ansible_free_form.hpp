#pragma once
// The free-form argument string of an Ansible module ("name=nginx
// state=present", "creates=/opt/a make install"), split as Ansible splits it:
// words separated by blanks, quotes and Jinja expressions kept whole, and
// each `key=value` word taken as an argument. For command-like modules only
// their own options are arguments; every other word is the command.
#include <string>
#include <string_view>
#include <vector>

namespace kestrelwood::rules {

struct FreeFormArgument {
  std::string key;
  std::string value;  // without its quotes
};

struct FreeForm {
  std::vector<FreeFormArgument> arguments;
  std::string rawParams;  // what is left: the command of a command-like module
};

/// Splits `text`. With `commandLike` (command, shell, raw, script) only the
/// options those modules read from the free form are arguments.
FreeForm splitFreeForm(std::string_view text, bool commandLike);

/// `text` with every Jinja expression, statement and comment ({{ }}, {% %},
/// {# #}) replaced by a placeholder word, so that a filter's `|` or a
/// template's braces do not read as shell syntax.
std::string withoutJinja(std::string_view text);

}  // namespace kestrelwood::rules
