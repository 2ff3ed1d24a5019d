#pragma once
// The parsed change a review looks at: the files of the target branch that
// differ from the merge base (plus the working tree when the target is the
// checked-out branch), each with its hunks and new-file line numbers.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelwood::repository {

enum class LineKind { Context, Added, Removed };

struct DiffLine {
  LineKind kind = LineKind::Context;
  int oldNumber = 0;      // 0 for an added line
  int newNumber = 0;      // 0 for a removed line
  std::string_view text;  // without its line ending; points into its FileChange's `lineTexts`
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
  // The texts of all diff lines, one after another, in one buffer per file
  // (a string per line would double a large review's memory). Shared and
  // never changed, so copies and moves of the change keep the views valid.
  std::shared_ptr<const std::string> lineTexts;
};

/// Copies `texts` (one per diff line of `change`, in hunk and line order)
/// into the change's own buffer and points each line's `text` at its copy.
/// (Inline: the change set is a model shared by layers that do not link
/// the repository layer.)
inline void attachLineTexts(FileChange& change, const std::vector<std::string_view>& texts) {
  std::size_t total = 0;
  for (const auto text : texts) total += text.size();
  auto buffer = std::make_shared<std::string>();
  buffer->reserve(total);
  for (const auto text : texts) buffer->append(text);

  std::size_t next = 0, offset = 0;
  for (auto& hunk : change.hunks) {
    for (auto& line : hunk.lines) {
      if (next == texts.size()) throw std::logic_error("fewer line texts than diff lines");
      line.text = std::string_view(*buffer).substr(offset, texts[next].size());
      offset += texts[next++].size();
    }
  }
  if (next != texts.size()) throw std::logic_error("more line texts than diff lines");
  change.lineTexts = std::move(buffer);
}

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

/// A settings file of the linters the reviewer runs (.shellcheckrc,
/// .yamllint, .ansible-lint, ...) as the reviewed version holds it, read
/// whether or not the change touches it.
struct SettingsFile {
  std::string path;  // '/'-separated, relative to the top of the working tree
  std::string text;
  bool tooLarge = false;  // over the size cap: `text` left empty (kept only for the review settings)
};

struct ChangeSet {
  std::string workTree;      // top of the working tree, no trailing '/'
  std::string baseBranch;    // as requested
  std::string targetBranch;  // as requested (the checked-out branch when none was given)
  std::string mergeBase;     // full hex id
  bool includesWorkingTree = false;  // uncommitted and untracked changes are part of it
  std::vector<FileChange> files;     // reviewed files, ordered by path
  std::vector<SkippedFile> skipped;  // changed files left out, ordered by path
  std::vector<SettingsFile> settingsFiles;  // the reviewed version's linter and review settings (see settings_files.hpp)
};

}  // namespace kestrelwood::repository
