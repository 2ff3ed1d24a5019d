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

enum class LineKind : std::uint8_t { Context, Added, Removed };

// One record per line of every hunk, so a large change holds millions: its
// kind and new number share one word, and its text is a pointer and a
// 32-bit size (a file under the size cap has far fewer than 2^29 lines,
// each far shorter than 4 GiB), 16 bytes in all. The old number is not kept:
// no reader needs it, and it follows from the hunk's `oldStart` and the
// lines before it that are not added.
struct DiffLine {
  LineKind kind : 2 = LineKind::Context;
  int newNumber : 30 = 0;  // 0 for a removed line
  std::uint32_t textSize = 0;
  const char* textData = nullptr;  // points into its FileChange's `text`

  /// The line's text, without its line ending.
  std::string_view text() const { return {textData, textSize}; }
  void setText(std::string_view text) {
    textData = text.data();
    textSize = static_cast<std::uint32_t>(text.size());
  }
};
static_assert(sizeof(DiffLine) == 16);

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
  // The reviewed version of the file (empty for a deletion): the whole text,
  // or for a file no reviewer reads whole the lines its hunks show (see
  // ChangeLimits::keepsWholeText). Points into `text`.
  std::string_view newText;
  int addedLines = 0;
  int removedLines = 0;
  // The file's own text in one buffer: `newText`, then the texts of the diff
  // lines it does not hold as they are (removed lines, lines that differ
  // from the file only in their line ending). Added and context lines point
  // into `newText` itself, so a line is held once. Shared and never
  // changed, so copies and moves of the change keep the views valid.
  std::shared_ptr<const std::string> text;
};

/// Gives `change` its own buffer: `reviewedText` becomes its `newText`, and
/// each diff line (in hunk and line order) gets the text of `lineTexts` at
/// the same position, a view into `newText` where the reviewed version holds
/// that very text on the line's new number, else into the buffer's tail.
/// (Inline: the change set is a model shared by layers that do not link
/// the repository layer.)
inline void attachTexts(FileChange& change, std::string_view reviewedText,
                        const std::vector<std::string_view>& lineTexts) {
  // First where each line's text lies, then the buffer, then the views:
  // the buffer is never grown once a view points into it.
  struct Place {
    std::size_t offset = 0;
    std::size_t size = 0;
    bool inTail = false;
  };
  std::vector<Place> places;
  places.reserve(lineTexts.size());
  std::size_t tail = 0;
  int cursorNumber = 1;    // the reviewed line that starts at `cursorOffset`
  std::size_t cursorOffset = 0;
  std::size_t next = 0;
  for (const auto& hunk : change.hunks) {
    for (const auto& line : hunk.lines) {
      if (next == lineTexts.size()) throw std::logic_error("fewer line texts than diff lines");
      const auto wanted = lineTexts[next++];
      bool found = false;
      if (line.kind != LineKind::Removed && line.newNumber >= cursorNumber) {
        while (cursorNumber < line.newNumber && cursorOffset < reviewedText.size()) {
          const auto newline = reviewedText.find('\n', cursorOffset);
          cursorOffset = newline == std::string_view::npos ? reviewedText.size() : newline + 1;
          ++cursorNumber;
        }
        if (cursorNumber == line.newNumber && reviewedText.substr(cursorOffset, wanted.size()) == wanted) {
          const auto after = cursorOffset + wanted.size();
          found = after == reviewedText.size() || reviewedText[after] == '\n';
        }
      }
      if (found) {
        places.push_back({cursorOffset, wanted.size(), false});
      } else {
        places.push_back({tail, wanted.size(), true});
        tail += wanted.size();
      }
    }
  }
  if (next != lineTexts.size()) throw std::logic_error("more line texts than diff lines");

  auto buffer = std::make_shared<std::string>();
  buffer->reserve(reviewedText.size() + tail);
  buffer->append(reviewedText);
  for (std::size_t i = 0; i < places.size(); ++i)
    if (places[i].inTail) buffer->append(lineTexts[i]);

  const std::string_view all(*buffer);
  std::size_t index = 0;
  for (auto& hunk : change.hunks) {
    for (auto& line : hunk.lines) {
      const auto& place = places[index++];
      line.setText(all.substr(place.inTail ? reviewedText.size() + place.offset : place.offset, place.size));
    }
  }
  change.newText = all.substr(0, reviewedText.size());
  change.text = std::move(buffer);
}

/// The same, keeping the change's current `newText` as its reviewed text.
inline void attachLineTexts(FileChange& change, const std::vector<std::string_view>& texts) {
  const std::string reviewed(change.newText);  // may point into the buffer replaced here
  attachTexts(change, reviewed, texts);
}

enum class SkipReason {
  Binary,
  LockFile,
  Vendored,
  Generated,
  TooLarge,
  SymbolicLink,  // a link is not read: its target may lie outside the working tree
  Submodule,     // another repository inside this one (a submodule or a nested repository)
  IgnoredBySettings,  // matched by the `ignore` patterns of the repository's .kestrelwood.yml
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
