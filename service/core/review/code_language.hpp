#pragma once
// The language tag of a fenced block of a file's lines, from the file's
// extension, so that the page can name what the fixed lines are written in.
#include <string>
#include <string_view>

namespace kestrelwood::review {

/// "hcl" for "main.tf", "python" for "app.py", ...; empty for an extension
/// without a well-known tag.
std::string codeLanguageOf(std::string_view path);

}  // namespace kestrelwood::review
