#pragma once
// `kestrelwood-review dismissed --repo DIR`: the findings a repository's
// reviews leave out, from both places a dismissal can be made: the dismissal
// file in the repository's git folder (this clone's, made from the page) and
// the `dismissed:` list of the working tree's .kestrelwood.yml (shared
// through the branch).
#include <cstdio>
#include <string>
#include <vector>

namespace kestrelwood::check {

/// `args` are the arguments after "dismissed". Prints the dismissals to
/// `out` and answers 0; --help prints the usage; a bad argument, a folder
/// that is no repository, or a dismissal or settings file that cannot be
/// read is one line on `err` ("kestrelwood-review dismissed: <sentence>")
/// and 2.
int runDismissedCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace kestrelwood::check
