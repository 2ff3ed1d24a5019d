// The file-system scope: the "**" pattern, canonical paths, links and growth.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/core/services/fs_scope.hpp"
#include "tests/shell/temp_dir.hpp"

namespace kestrelwood {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

TEST(FsScopePattern, DoubleStarAllowsAbsolutePathsWithoutDotComponents) {
  TempDir tmp;
  const FsScope scope({"**"});
  // None of these files is created, so a path need not exist to be allowed. A trailing slash, a
  // doubled slash and a single "." do no harm.
  for (const std::string& ok : {tmp / "a.txt", tmp / "not/yet/there.txt", tmp / "x.y/z", tmp / "dir/", tmp / "a//b/./c",
                                std::string("/")})
    EXPECT_TRUE(scope.isAllowed(ok)) << ok;
  // The explicit length 4 keeps the NUL and the "b" after it; without it the string would end at
  // "/a" and be allowed.
  for (const std::string& bad :
       {tmp / ".git", tmp / ".git/config", tmp / "a/.env", tmp / "a/b/c/.d/e", std::string("/.ssh/id"),
        tmp / "a/../b", tmp / "..", std::string("relative/path"), std::string(""), tmp.path().string() + std::string("/a\0b", 4),
        tmp / "./.hidden"})
    EXPECT_FALSE(scope.isAllowed(bad)) << bad;
}

TEST(FsScopePattern, WildcardsStayInsideOneComponentAndNeverMatchALeadingDot) {
  TempDir tmp;
  const FsScope scope({(tmp / "data") + "/*.txt", (tmp / "lit") + "/.config/**"});
  EXPECT_TRUE(scope.isAllowed(tmp / "data/a.txt"));
  EXPECT_FALSE(scope.isAllowed(tmp / "data/.a.txt"));
  // The star would have to match "sub/a", which crosses a slash.
  EXPECT_FALSE(scope.isAllowed(tmp / "data/sub/a.txt"));
  EXPECT_FALSE(scope.isAllowed(tmp / "data/a.md"));
  EXPECT_TRUE(scope.isAllowed(tmp / "lit/.config/app/settings"));  // a dot written literally matches
  // A bad pattern is refused when the scope is built, not at the first query.
  EXPECT_THROW(FsScope({""}), FsScopeError);
  EXPECT_THROW(FsScope({"/a/../**"}), FsScopeError);
}

TEST(FsScopeLinks, ALinkInsideTheScopePointingOutOfItIsDenied) {
  TempDir tmp;
  const FsScope scope({"**"});
  tmp.file(".secret/key", "k");
  tmp.dir("plain");
  // With "**" as the only pattern, the leading dot of ".secret" is what puts the link targets
  // outside the scope; the link paths themselves hold no dot component.
  fs::create_directory_symlink(tmp / ".secret", tmp / "plain/door");
  fs::create_symlink(tmp / ".secret/key", tmp / "plain/key-link");
  fs::create_symlink(tmp / ".secret/not-yet", tmp / "plain/dangling");
  fs::create_symlink(tmp / "plain", tmp / "plain-link");

  EXPECT_FALSE(scope.isAllowed(tmp / "plain/door"));
  EXPECT_FALSE(scope.isAllowed(tmp / "plain/door/key"));
  // The last name does not exist yet, so the answer must come from resolving the folder link above
  // it: plain/door/new-file leads to .secret/new-file.
  EXPECT_FALSE(scope.isAllowed(tmp / "plain/door/new-file"));
  EXPECT_FALSE(scope.isAllowed(tmp / "plain/key-link"));
  EXPECT_FALSE(scope.isAllowed(tmp / "plain/dangling")) << "a write would follow the link out of the scope";
  EXPECT_TRUE(scope.isAllowed(tmp / "plain-link/file.txt")) << "a link that stays inside is fine";
}

TEST(FsScopeGrowth, AFolderOpensItsEntriesOrEverythingBelowAFileOnlyItself) {
  TempDir tmp;
  FsScope scope({"**"});
  // Everything here lies below ".a", which "**" denies, so each path allowed further down owes it
  // to a grant.
  const std::string flat = tmp.dir(".a/flat");
  const std::string deep = tmp.dir(".a/deep");
  const std::string file = tmp.file(".a/one.txt");
  tmp.file(".a/two.txt");

  scope.allow(flat, /*recursive=*/false);
  scope.allow(deep + "/", /*recursive=*/true);
  scope.allow(file, /*recursive=*/true);  // recursion means nothing for a file

  EXPECT_TRUE(scope.isAllowed(flat + "/x.txt"));
  EXPECT_TRUE(scope.isAllowed(flat + "/.x"));
  // A grant that is not recursive reaches one level: flat/x.txt is in, flat/sub/x.txt is not.
  EXPECT_FALSE(scope.isAllowed(flat + "/sub/x.txt"));
  EXPECT_TRUE(scope.isAllowed(deep + "/sub/.git/HEAD"));
  EXPECT_TRUE(scope.isAllowed(file));
  EXPECT_FALSE(scope.isAllowed(tmp / ".a/two.txt"));
  EXPECT_FALSE(scope.isAllowed(tmp / ".a"));
  EXPECT_FALSE(scope.isAllowed(flat + "-sibling/x")) << "a prefix of a name is not a parent";
  EXPECT_FALSE(scope.isAllowed(deep + "/../flat/sub/x")) << "no \"..\" even when it stays inside";
}

TEST(FsScopeGrowth, GrantsFollowTheRealPathOfALink) {
  TempDir tmp;
  FsScope scope({"**"});
  const std::string real = tmp.dir(".real/repo");
  fs::create_directory_symlink(real, tmp / "repo-link");
  scope.allow(tmp / "repo-link", /*recursive=*/true);
  // The grant was given through the link, yet it opens the real folder, whose ".real" component
  // "**" alone would deny. Both spellings lead to the same place.
  EXPECT_TRUE(scope.isAllowed(real + "/src/main.cpp"));
  EXPECT_TRUE(scope.isAllowed(tmp / "repo-link/src/main.cpp"));
}

TEST(FsScopeGrowth, PathsThatCannotBeJudgedAreRejected) {
  TempDir tmp;
  FsScope scope({"**"});
  EXPECT_THROW(scope.allow("relative", false), FsScopeError);
  EXPECT_THROW(scope.allow(tmp / "a/../b", false), FsScopeError);
  EXPECT_THROW(scope.allow(std::string("/tmp/a\0b", 8), false), FsScopeError);
  // For a dropped path a refusal is a false result, where allow throws for the same input.
  EXPECT_FALSE(scope.allowDropped("relative"));
  EXPECT_TRUE(scope.allowDropped(tmp.dir(".dropped")));
  EXPECT_TRUE(scope.isAllowed(tmp / ".dropped/entry"));
  EXPECT_FALSE(scope.isAllowed(tmp / ".dropped/sub/entry")) << "a dropped folder opens its direct entries only";
}

}  // namespace
}  // namespace kestrelwood
