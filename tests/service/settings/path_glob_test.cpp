// Path patterns in gitignore syntax: what a list of patterns leaves matched,
// including the anchoring, folder-only, globstar and negation rules, and the
// patterns that cannot be compiled.
#include "service/core/settings/path_glob.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrelwood::settings {
namespace {

struct GlobCase {
  std::vector<std::string> patterns;
  std::string path;
  bool matched;
};

GlobList listOf(const std::vector<std::string>& patterns) {
  GlobList list;
  for (const auto& pattern : patterns) {
    std::string problem;
    EXPECT_TRUE(list.add(pattern, problem)) << pattern << ": " << problem;
  }
  return list;
}

TEST(PathGlob, ListsMatchAsGitignoreDoes) {
  const std::vector<GlobCase> cases = {
      // A name without '/' matches at any depth, a file or a folder on the way.
      {{"*.log"}, "a/b/c.log", true},
      {{"*.log"}, "a.log.txt", false},
      {{"*.LOG"}, "a.log", false},
      {{"build"}, "src/build/x.o", true},
      {{"build"}, "src/builder.c", false},
      // A leading or inner '/' anchors at the top.
      {{"/build"}, "build/x.o", true},
      {{"/build"}, "src/build/x.o", false},
      {{"docs/*.md"}, "docs/a.md", true},
      {{"docs/*.md"}, "docs/sub/a.md", false},
      {{"docs/*.md"}, "x/docs/a.md", false},
      // A trailing '/' takes folders only.
      {{"build/"}, "src/build/x.o", true},
      {{"build/"}, "build", false},
      // ** as a whole component crosses folders; elsewhere it is *.
      {{"**/fixtures"}, "fixtures/x.json", true},
      {{"**/fixtures"}, "a/b/fixtures/x.json", true},
      {{"a/**/b"}, "a/b", true},
      {{"a/**/b"}, "a/x/y/b", true},
      {{"a/**/b"}, "a/xb", false},
      {{"vendor/**"}, "vendor/x/y.c", true},
      {{"vendor/**"}, "vendor", false},
      {{"a**b"}, "axyb", true},
      {{"a**b"}, "ax/yb", false},
      {{"**"}, "any/thing", true},
      // ?, classes and escapes; a character is a code point, not a byte.
      {{"?.c"}, "a.c", true},
      {{"?.c"}, "ab.c", false},
      {{"?.c"}, "é.c", true},
      {{"[abc].txt"}, "b.txt", true},
      {{"[!abc].txt"}, "b.txt", false},
      {{"[^abc].txt"}, "d.txt", true},
      {{"[a-c]x"}, "bx", true},
      {{"[]a]x"}, "]x", true},
      {{"[[:digit:]]*"}, "3rd.txt", true},
      {{"[[:digit:]]*"}, "third.txt", false},
      {{"a[/]b"}, "a/b", false},
      {{"\\*.txt"}, "*.txt", true},
      {{"\\*.txt"}, "a.txt", false},
      {{"\\!keep"}, "!keep", true},
      // '!' takes back an earlier match; the last pattern that matches wins.
      {{"*.log", "!keep.log"}, "keep.log", false},
      {{"*.log", "!keep.log"}, "x.log", true},
      {{"!keep.log", "*.log"}, "keep.log", true},
      {{"docs/**", "!docs/keep.md"}, "docs/keep.md", false},
      {{"docs/**", "!docs/keep.md"}, "docs/other.md", true},
      // ... but nothing inside a matched folder comes back.
      {{"logs/", "!logs/keep.log"}, "logs/keep.log", true},
      {{"logs", "!keep.log"}, "logs/keep.log", true},
      {{}, "a.txt", false},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& pattern : c.patterns) joined += pattern + " ";
    EXPECT_EQ(listOf(c.patterns).matches(c.path), c.matched) << "[" << joined << "] on " << c.path;
  }
}

TEST(PathGlob, ASinglePatternMatchesAFileOrAFolderOnItsWay) {
  std::string problem;
  const auto glob = PathGlob::compile("src/", problem);
  ASSERT_TRUE(glob);
  EXPECT_TRUE(glob->matchesFile("src/a/b.c"));
  EXPECT_FALSE(glob->matchesFile("lib/b.c"));
  EXPECT_EQ(glob->text(), "src/");
}

TEST(PathGlob, RefusesWhatCannotBeAPatternWithAPhrase) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "is empty"},
      {"/", "matches nothing"},
      {"[abc", "has an unclosed \"[\""},
      {"a\\", "ends with a lone \"\\\""},
      {"[[:word:]]", "names an unknown character class"},
      {std::string(kMaxGlobLength + 1, 'a'), "is longer than 1024 characters"},
  };
  for (const auto& [pattern, expected] : cases) {
    std::string problem;
    EXPECT_FALSE(PathGlob::compile(pattern, problem)) << pattern;
    EXPECT_EQ(problem, expected) << pattern;
  }
}

TEST(PathGlob, ManyStarsOnALongPathDoNotBacktrack) {
  // Backtracking would try every split of the a's among the stars.
  const auto list = listOf({"*a*a*a*a*a*a*a*a*a*a*b", "**/**/**/**/**/**/c"});
  const std::string longName(5'000, 'a');
  EXPECT_FALSE(list.matches(longName));
  EXPECT_FALSE(list.matches(longName + "/" + longName));
  EXPECT_TRUE(list.matches(longName + "b"));
}

}  // namespace
}  // namespace kestrelwood::settings
