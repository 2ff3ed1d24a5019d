#pragma once
// One changed file as the rules see it: the reviewed version's lines, which
// of them are added, and the making of findings and fixes on them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/core/repository/change_set.hpp"
#include "service/core/review/finding.hpp"

namespace kestrelwood::rules {

struct AddedLine {
  int number = 0;         // new-file line number
  std::string_view text;  // as in the diff (a trailing '\r' kept)
};

class ReviewedFile {
 public:
  /// Keeps references into `change`, which must outlive this view.
  explicit ReviewedFile(const repository::FileChange& change);

  const std::string& path() const { return change_.path; }
  const repository::FileChange& change() const { return change_; }
  const std::vector<std::string_view>& lines() const { return lines_; }
  int lineCount() const { return static_cast<int>(lines_.size()); }
  /// The reviewed version's line `number` (1-based) with its '\r' if any;
  /// empty when out of range.
  std::string_view line(int number) const;

  /// Added lines in line order, each once.
  const std::vector<AddedLine>& addedLines() const { return added_; }
  bool isAdded(int number) const;
  /// The first added line in [first, last], if any.
  std::optional<int> firstAddedIn(int first, int last) const;

  /// A finding of the catalogue's rule `ruleId` on `line`, with the rule's
  /// texts (a rule then adds the finding's own detail to the explanation).
  review::Finding finding(std::string_view ruleId, int line) const;

  /// Gives `finding` the fix that replaces `count` lines from `startLine` by
  /// `replacement`, and shows the replacement as its suggested lines. Does
  /// nothing when those lines are not all in the file. Original and
  /// replacement texts carry no '\r'.
  void attachFix(review::Finding& finding, int startLine, int count, std::vector<std::string> replacement,
                 std::string_view language) const;

 private:
  const repository::FileChange& change_;
  std::vector<std::string_view> lines_;
  std::vector<AddedLine> added_;
};

}  // namespace kestrelwood::rules
