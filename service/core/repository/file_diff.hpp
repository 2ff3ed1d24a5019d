#pragma once
// Compares the two versions of one changed file into the hunks and lines of
// its FileChange, straight from libgit2's callbacks (no patch object is
// built), with the line texts gathered in buffers that one thread reuses for
// every file: a file costs an allocation for its hunks and one per hunk; its
// texts are then kept in the change's own buffer (see attachTexts). Also makes the shortened reviewed text of a file that no
// reviewer reads whole.
#include <git2.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "service/core/repository/change_set.hpp"

namespace kestrelwood::repository {

/// One side of a comparison: a committed blob, bytes (a working-tree file,
/// cleaned as git would store it), or nothing (the file is new, or gone).
struct DiffSide {
  const git_blob* blob = nullptr;
  const std::string* bytes = nullptr;
};

class FileDiffer {
 public:
  FileDiffer();

  /// Fills `change.hunks` and its counts; the lines' texts wait in
  /// lineTexts() until attachTexts gives the change its own buffer.
  /// `driverPath` is the path whose diff driver applies, or null when the
  /// attributes name none (libgit2 then looks up no attributes at all).
  /// False when libgit2 finds the content binary; `change` then has no hunks.
  bool compare(DiffSide before, DiffSide after, const char* driverPath, FileChange& change);

  /// The texts of the last compared file's diff lines, in hunk and line
  /// order; valid until the next compare.
  std::vector<std::string_view> lineTexts() const;

 private:
  static int onFile(const git_diff_delta* delta, float progress, void* self);
  static int onBinary(const git_diff_delta* delta, const git_diff_binary* binary, void* self);
  static int onHunk(const git_diff_delta* delta, const git_diff_hunk* hunk, void* self);
  static int onLine(const git_diff_delta* delta, const git_diff_hunk* hunk, const git_diff_line* line, void* self);
  void closeHunk();

  git_diff_options options_ = GIT_DIFF_OPTIONS_INIT;
  FileChange* change_ = nullptr;
  bool binary_ = false;
  std::vector<DiffLine> hunkLines_;   // the open hunk's lines, copied out at its end
  std::string texts_;                 // the file's line texts, one after another
  std::vector<std::uint32_t> sizes_;  // the size of each line's text, in line order
};

/// The reviewed text kept for a file that no reviewer reads whole: its lines
/// that appear in a hunk (added and context lines) at their own line
/// numbers, each with its own line ending, every other line up to the last
/// of them left empty, and nothing after it. Line n of the result is line n
/// of `text` wherever the hunks show line n.
std::string hunkLinesOf(std::string_view text, const std::vector<Hunk>& hunks);

}  // namespace kestrelwood::repository
