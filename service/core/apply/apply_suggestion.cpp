#include "service/core/apply/apply_suggestion.hpp"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "service/core/apply/work_tree_path.hpp"
#include "service/core/repository/git_repository.hpp"
#include "service/core/review_error.hpp"

namespace kestrelwood::apply {
namespace {

// How far from the reviewed line the fixed lines are looked for, should
// lines have been added or removed above them since the review.
constexpr long kSearchWindow = 100;

/// One line of a file: its text and its line ending ("\n", "\r\n", or empty
/// for a last line without a final newline).
struct Line {
  std::string_view text;
  std::string_view ending;
};

std::vector<Line> splitLines(std::string_view bytes) {
  std::vector<Line> lines;
  while (!bytes.empty()) {
    const auto newline = bytes.find('\n');
    if (newline == std::string_view::npos) {
      lines.push_back({bytes, {}});
      break;
    }
    const bool crlf = newline > 0 && bytes[newline - 1] == '\r';
    const auto textLength = crlf ? newline - 1 : newline;
    lines.push_back({bytes.substr(0, textLength), bytes.substr(textLength, newline + 1 - textLength)});
    bytes.remove_prefix(newline + 1);
  }
  return lines;
}

std::string_view withoutCarriageReturn(std::string_view text) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

/// Where `block` and the file's lines are looked for, nearest to the reviewed line first.
class LineSearch {
 public:
  LineSearch(const std::vector<Line>& lines, int startLine) : lines_(lines), center_(long{startLine} - 1) {}

  bool matchesAt(const std::vector<std::string>& block, long at) const {
    if (at < 0 || static_cast<std::size_t>(at) + block.size() > lines_.size()) return false;
    for (std::size_t i = 0; i < block.size(); ++i) {
      if (withoutCarriageReturn(lines_[static_cast<std::size_t>(at) + i].text) != withoutCarriageReturn(block[i])) {
        return false;
      }
    }
    return true;
  }

  /// The nearest index (the earlier of two at equal distance) where `block`
  /// starts and `accept` agrees.
  template <typename Accept>
  std::optional<long> nearest(const std::vector<std::string>& block, Accept accept) const {
    for (long distance = 0; distance <= kSearchWindow; ++distance) {
      for (const long at : {center_ - distance, center_ + distance}) {
        if (matchesAt(block, at) && accept(at)) return at;
        if (distance == 0) break;
      }
    }
    return std::nullopt;
  }

 private:
  const std::vector<Line>& lines_;
  long center_;
};

enum class Placement { Apply, AlreadyApplied, Changed };

struct Located {
  Placement placement = Placement::Changed;
  long at = 0;  // index of the first line replaced, or of the applied lines found
};

// Finds the lines to replace. Original lines that sit inside a copy of the
// replacement (a fix that keeps a line and adds one) are the applied fix,
// not lines still to replace, so a second apply changes nothing.
Located locate(const std::vector<Line>& lines, const review::Fix& fix) {
  const LineSearch search(lines, fix.startLine);
  const auto& original = fix.originalLines;
  const auto& replacement = fix.replacementLines;
  const auto insideAppliedFix = [&](long at) {
    if (replacement.size() < original.size()) return false;
    const long slack = static_cast<long>(replacement.size() - original.size());
    for (long start = at - slack; start <= at; ++start) {
      if (search.matchesAt(replacement, start)) return true;
    }
    return false;
  };
  if (const auto at = search.nearest(original, [&](long candidate) { return !insideAppliedFix(candidate); })) {
    return {Placement::Apply, *at};
  }
  // With no replacement lines, a missing block says nothing about whether the fix was made.
  if (!replacement.empty()) {
    if (const auto at = search.nearest(replacement, [](long) { return true; })) return {Placement::AlreadyApplied, *at};
  }
  return {Placement::Changed, 0};
}

// The break for a replacement line where the replaced line it takes its
// ending from had none: the replaced lines' own break, else the file's, else "\n".
std::string_view fallbackBreak(const std::vector<Line>& lines, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i) {
    if (!lines[i].ending.empty()) return lines[i].ending;
  }
  for (const auto& line : lines) {
    if (!line.ending.empty()) return line.ending;
  }
  return "\n";
}

// Replaces `fix.originalLines.size()` lines from `at` by the replacement
// lines. Replacement line i takes the ending of replaced line i (the last
// replacement line the last replaced line's), so a CRLF file stays CRLF and
// the other lines of a mixed file are left as they are.
std::string rewrite(const std::vector<Line>& lines, std::size_t at, const review::Fix& fix, bool finalNewline) {
  const std::size_t replaced = fix.originalLines.size();
  const auto& replacement = fix.replacementLines;
  const auto otherBreak = fallbackBreak(lines, at, replaced);
  std::vector<Line> result(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(at));
  for (std::size_t i = 0; i < replacement.size(); ++i) {
    const bool last = i + 1 == replacement.size();
    std::string_view ending = lines[at + (last ? replaced - 1 : std::min(i, replaced - 1))].ending;
    if (!last && ending.empty()) ending = otherBreak;
    result.push_back({withoutCarriageReturn(replacement[i]), ending});
  }
  result.insert(result.end(), lines.begin() + static_cast<std::ptrdiff_t>(at + replaced), lines.end());
  // Removing the last lines of a file without a final newline must not add one.
  if (!finalNewline && !result.empty()) result.back().ending = {};

  std::string bytes;
  for (const auto& line : result) {
    bytes.append(line.text);
    bytes.append(line.ending);
  }
  return bytes;
}

ApplyOutcome refuse(std::string message) { return {false, std::move(message)}; }

std::mutex& applyMutex() {
  static std::mutex mutex;
  return mutex;
}

ApplyOutcome replaceFixedLines(WorkTreeFile& file, const std::string& filePath, const review::Fix& fix) {
  const auto before = file.read();
  if (before.bytes.find('\0') != std::string::npos) {
    return refuse(filePath + " is a binary file, so a fix cannot be applied to it.");
  }

  const auto lines = splitLines(before.bytes);
  const auto located = locate(lines, fix);
  const auto lineNumber = std::to_string(located.at + 1);
  switch (located.placement) {
    case Placement::Changed:
      return refuse("The file changed since the review; run the review again.");
    case Placement::AlreadyApplied:
      return {true, "The fix is already applied to " + filePath + " at line " + lineNumber + "; nothing was changed."};
    case Placement::Apply:
      break;
  }

  const bool finalNewline = !before.bytes.empty() && before.bytes.back() == '\n';
  const auto after = rewrite(lines, static_cast<std::size_t>(located.at), fix, finalNewline);
  if (std::string failure; !file.replace(after, before.permissions, failure)) {
    return refuse("The fix could not be written to " + filePath + ": " + failure + ".");
  }
  std::string message = "Applied the fix to " + filePath + " at line " + lineNumber + ".";
  if (located.at + 1 != fix.startLine) {
    message += " (The lines had moved there from line " + std::to_string(fix.startLine) + " since the review.)";
  }
  return {true, message};
}

}  // namespace

ApplyOutcome applyFixIn(const files::FileTree& tree, const std::string& filePath, const review::Fix& fix) {
  if (fix.originalLines.empty()) {
    return refuse("This fix names no lines to replace, so it cannot be checked against the file; make the change by hand.");
  }
  const std::lock_guard lock(applyMutex());
  try {
    // Checked again now, not only at review time: the tree may have changed since.
    auto file = WorkTreeFile::open(tree, filePath);
    return replaceFixedLines(file, filePath, fix);
  } catch (const review::ReviewError& error) {
    return refuse(error.what());
  }
}

ApplyOutcome applySuggestion(const ApplyRequest& request, const FixRegistry& fixes) {
  if (request.lineNumber < 1)
    return refuse("The suggestion's line number is not a line of a file, so there is nothing to apply.");
  try {
    const auto repository = repository::GitRepository::openWorkTree(request.repoPath);
    const FixKey key{repository.workTree(), request.filePath, request.lineNumber, request.suggestion};
    const auto fix = fixes.find(key);
    if (!fix) {
      return refuse("This suggestion has no automatic fix from this review; make the change by hand.");
    }
    return applyFixIn(*openWorkTreeFiles(repository.workTree()), request.filePath, *fix);
  } catch (const review::ReviewError& error) {
    return refuse(error.what());
  }
}

}  // namespace kestrelwood::apply
