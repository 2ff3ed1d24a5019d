#pragma once
// `kestrelwood-review rules [--format text|json]`: the offline reviewer's
// rule catalogue, so a user can look up a finding's rule and what other
// scanners call it.
#include <cstdio>
#include <string>
#include <vector>

namespace kestrelwood::check {

/// `args` are the arguments after "rules". Prints the catalogue to `out` and
/// answers 0; --help prints the usage; a bad argument is one line on `err`
/// and status 2.
int runRulesCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace kestrelwood::check
