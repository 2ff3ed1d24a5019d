// A changed file's own text buffer: the reviewed text, and each diff line's
// text as the comparison gave it, whether or not the reviewed text holds
// that very text on the line's number.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "service/core/repository/change_set.hpp"

namespace kestrelwood::repository {
namespace {

// Builds a FileChange by hand, runs attachTexts on it, and checks that the whole reviewed text and
// each diff line's text read back as they were given. GivenLine rows pass through changeOf into a
// change with a single hunk; attachTexts then supplies the texts, and textsOf reads that hunk back
// through text().
struct GivenLine {
  LineKind kind;
  int number;  // the new number, or the old one of a removed line
  std::string text;
};

// The lines leave here with a kind and, unless removed, a new number. The given text is not
// stored: the caller must pass it to attachTexts in the same order.
FileChange changeOf(const std::vector<GivenLine>& lines) {
  FileChange change;
  change.path = change.oldPath = "f.txt";
  Hunk hunk;
  for (const auto& given : lines) {
    DiffLine line;
    line.kind = given.kind;
    if (given.kind != LineKind::Removed) line.newNumber = given.number;
    hunk.lines.push_back(line);
  }
  change.hunks.push_back(std::move(hunk));
  return change;
}

// Copies each line's text into a string of its own, so the result stays valid after the change is
// destroyed. Reads the first hunk only, which must exist.
std::vector<std::string> textsOf(const FileChange& change) {
  std::vector<std::string> texts;
  for (const auto& line : change.hunks[0].lines) texts.emplace_back(line.text());
  return texts;
}

TEST(LineTexts, EachLineKeepsTheTextItWasGivenAndCopiesOutliveTheOriginal) {
  using K = LineKind;
  const struct {
    const char* name;
    std::string reviewed;
    std::vector<GivenLine> lines;
  } cases[] = {
      {"lines as the file holds them, a removed one between",
       "one\ntwo\nthree\n",
       {{K::Context, 1, "one"}, {K::Removed, 2, "old two"}, {K::Added, 2, "two"}, {K::Context, 3, "three"}}},
      {"a last line without a line feed", "a\nlast", {{K::Context, 1, "a"}, {K::Added, 2, "last"}}},
      {"a line ending in a carriage return keeps it", "a\r\nb\r\n", {{K::Added, 2, "b\r"}}},
      {"a cleaned line differs from the file by its carriage return", "a\r\nB\r\n", {{K::Added, 2, "B"}}},
      {"a prefix of the file's line is not that line", "abc\n", {{K::Added, 1, "ab"}}},
      {"a line past the end of a shortened text", "\n\nx\n", {{K::Added, 3, "x"}, {K::Context, 4, "y"}}},
      {"a deleted file: removed lines only", "", {{K::Removed, 1, "gone"}, {K::Removed, 2, ""}}},
      {"numbers out of order fall back to the given text", "a\nb\n", {{K::Added, 2, "b"}, {K::Context, 1, "a"}}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> expected;
    for (const auto& line : c.lines) expected.push_back(line.text);
    std::optional<FileChange> original = changeOf(c.lines);
    {
      const std::string reviewed = c.reviewed;  // gone before the change is read
      std::vector<std::string_view> given(expected.begin(), expected.end());
      attachTexts(*original, reviewed, given);
    }
    EXPECT_EQ(original->newText, c.reviewed) << c.name;
    EXPECT_EQ(textsOf(*original), expected) << c.name;

    // The copy is made while the original lives and read after it is destroyed, so its line texts
    // must not point into the original's buffer.
    const FileChange copy = *original;
    original.reset();
    EXPECT_EQ(copy.newText, c.reviewed) << c.name;
    EXPECT_EQ(textsOf(copy), expected) << c.name;
  }
}

TEST(LineTexts, ACountThatDoesNotMatchTheLinesIsAFault) {
  auto change = changeOf({{LineKind::Added, 1, "a"}, {LineKind::Added, 2, "b"}});
  // Two diff lines need exactly two texts: one too few and one too many both throw.
  EXPECT_THROW(attachTexts(change, "a\nb\n", {"a"}), std::logic_error);
  EXPECT_THROW(attachTexts(change, "a\nb\n", {"a", "b", "c"}), std::logic_error);
}

}  // namespace
}  // namespace kestrelwood::repository
