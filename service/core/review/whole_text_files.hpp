#pragma once
// Which changed files some reviewer reads whole, not only at the lines the
// diff shows: the change loader keeps the whole text of these and only the
// hunks' lines of the others, which bounds a large review's memory.
#include <string_view>

namespace kestrelwood::review {

/// True for the files read beyond their hunks:
///  - Terraform files (the Terraform rules parse whole HCL blocks, and a
///    variable's default in another file);
///  - YAML files (the Ansible rules read whole tasks; yamllint and
///    ansible-lint lint the whole file);
///  - shell scripts by name or any file starting with "#!" (shellcheck), and
///    C and C++ sources and headers (cppcheck);
///  - files named without an extension or starting with a dot, where linter
///    and tool settings live (.yamllint, .shellcheckrc, Makefile, ...).
/// Any other file's rules look only at its added lines, and a fix replaces
/// lines the hunks show.
bool isReadWhole(std::string_view path, std::string_view text);

}  // namespace kestrelwood::review
