#pragma once
// What the file-system unit answers instead of throwing: whether a step on
// a file below a tree's top worked, and if not, why. Each caller turns a
// refusal into its own sentence (the loader's, the apply's, the linters').
#include <string>
#include <string_view>
#include <utility>

namespace kestrelwood::files {

enum class FileProblem {
  None,
  // The spelling of the path, checked before anything is opened.
  EmptyPath,
  NulByte,
  AbsolutePath,
  ParentStep,  // a ".." component
  EmptyPart,   // an empty or "." component ("a//b", "./a", "a/")
  GitFolder,   // a ".git" component in any letter case
  // What was found on the way.
  Link,        // a component (the last included) is a symbolic link: never followed
  NotAFolder,  // a component before the last is not a folder
  Missing,     // nothing by that name
  NotRegular,  // the last component is not a regular file (a folder, a FIFO, a socket, ...)
  TooLarge,    // over the size the caller allows
  Exists,      // a file that must be new is there already
  SystemError, // anything else: `error` holds errno, `step` what was being done
};

struct FileStatus {
  FileProblem problem = FileProblem::None;
  int error = 0;          // errno behind the problem, when there was one
  std::string part;       // the component concerned (Link, NotAFolder), else empty
  std::string_view step;  // SystemError: what was being done ("write", "rename into place", ...)

  bool ok() const { return problem == FileProblem::None; }
  /// errno's own words ("No space left on device"), or "" without one.
  std::string errorText() const;
};

/// A refusal for `problem`, about `part`, caused by `error`.
inline FileStatus refusal(FileProblem problem, std::string part = {}, int error = 0) {
  FileStatus status;
  status.problem = problem;
  status.part = std::move(part);
  status.error = error;
  return status;
}

/// A failed system call: `step` says what was being done.
inline FileStatus systemError(std::string_view step, int error) {
  FileStatus status;
  status.problem = FileProblem::SystemError;
  status.error = error;
  status.step = step;
  return status;
}

}  // namespace kestrelwood::files
