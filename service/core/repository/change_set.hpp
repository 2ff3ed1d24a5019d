#pragma once
// The parsed change a review looks at: the files of the target branch that
// differ from the merge base (plus the working tree when the target is the
// checked-out branch), each with its hunks and new-file line numbers.
#include <cstdint>
#include <string>
#include <vector>

namespace kestrelwood::repository {

enum class LineKind { Context, Added, Removed };

struct DiffLine {
  LineKind kind = LineKind::Context;
  int oldNumber = 0;  // 0 for an added line
  int newNumber = 0;  // 0 for a removed line
  std::string text;   // without its line ending (a trailing '\r' is kept)
};

struct Hunk {
  int oldStart = 0, oldCount = 0, newStart = 0, newCount = 0;
  std::vector<DiffLine> lines;
};

enum class ChangeKind { Added, Modified, Deleted, Renamed, Copied, TypeChanged };

struct FileChange {
  std::string path;     // '/'-separated, relative to the top of the working tree; the new path
  std::string oldPath;  // the path at the merge base (differs from `path` on a rename)
  ChangeKind kind = ChangeKind::Modified;
  std::vector<Hunk> hunks;
  std::string newText;  // the whole reviewed version of the file (empty for a deletion)
  int addedLines = 0;
  int removedLines = 0;
};

enum class SkipReason {
  Binary,
  LockFile,
  Vendored,
  Generated,
  TooLarge,
  SymbolicLink,  // a link is not read: its target may lie outside the working tree
  Submodule,     // another repository inside this one (a submodule or a nested repository)
};

struct SkippedFile {
  std::string path;
  SkipReason reason = SkipReason::Binary;
};

struct ChangeSet {
  std::string workTree;      // top of the working tree, no trailing '/'
  std::string baseBranch;    // as requested
  std::string targetBranch;  // as requested (the checked-out branch when none was given)
  std::string mergeBase;     // full hex id
  bool includesWorkingTree = false;  // uncommitted and untracked changes are part of it
  std::vector<FileChange> files;     // reviewed files, ordered by path
  std::vector<SkippedFile> skipped;  // changed files left out, ordered by path
};

}  // namespace kestrelwood::repository
