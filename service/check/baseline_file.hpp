#pragma once
// The baseline file of `check --baseline FILE` and `--write-baseline FILE`:
// the findings an earlier check reported, which a later one leaves out. The
// file is the user's own (named on the command line, often kept in the
// repository), so its path is taken as given, links included.
#include <stdexcept>
#include <string>
#include <string_view>

#include "service/check/known_findings.hpp"

namespace kestrelwood::check {

/// A baseline that cannot be read or written; its text is a whole sentence
/// naming the file.
class BaselineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Reads the findings of the JSON report or SARIF log at `path`. Throws
/// BaselineError when it cannot be read, is not JSON, or is neither shape.
KnownFindings readBaseline(const std::string& path);

/// Replaces `path` with `bytes` atomically (a temporary file in the same
/// folder, renamed into place): a pipeline stopped half-way leaves the old
/// baseline or the new one, never a mix. A file already there keeps its
/// permission bits; a new one is 0644, as a file meant to be committed.
/// Throws BaselineError when any step fails.
void writeBaseline(const std::string& path, std::string_view bytes);

}  // namespace kestrelwood::check
