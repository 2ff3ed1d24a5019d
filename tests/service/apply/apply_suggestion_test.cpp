#include "service/core/apply/apply_suggestion.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/service/git_fixture.hpp"
#include "tests/shell/temp_dir.hpp"

namespace kestrelwood::apply {
namespace {

namespace fs = std::filesystem;
using testing::GitFixture;
using testing::TempDir;

constexpr const char* kMessage = "**Use the new call**\n\nRecommendation: replace it.";
constexpr const char* kChangedSentence = "The file changed since the review; run the review again.";
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

constexpr const char* kByHand = "make the change by hand";

// A committed repository plus the registry a review would have filled.
class ApplySuggestionTest : public ::testing::Test {
 protected:
  void commit(const std::string& file, const std::string& contents) {
    repo.write(file, contents);
    repo.commitAll();
  }
  void remember(const std::string& file, int line, review::Fix fix) {
    fixes.remember({repo.top(), file, line, kMessage}, std::move(fix));
  }
  ApplyOutcome apply(const std::string& file, int line, const std::string& message = kMessage) {
    return applySuggestion({repo.top(), file, line, message}, fixes);
  }
  // What git sees as changed or new: a left-over temporary file would show as "??".
  std::string status() { return repo.git({"status", "--porcelain", "--untracked-files=all"}); }

  GitFixture repo;
  FixRegistry fixes;
};

TEST_F(ApplySuggestionTest, ReplacesExactlyTheFixedLinesAndNothingElse) {
  commit("main.tf", "resource \"a\" {\n  acl = \"public-read\"\n}\n");
  commit("other.tf", "unchanged\n");
  remember("main.tf", 2, {2, {"  acl = \"public-read\""}, {"  acl = \"private\""}});

  const auto outcome = apply("main.tf", 2);

  EXPECT_TRUE(outcome.success) << outcome.message;
  EXPECT_EQ(outcome.message, "Applied the fix to main.tf at line 2.");
  EXPECT_EQ(repo.read("main.tf"), "resource \"a\" {\n  acl = \"private\"\n}\n");
  EXPECT_EQ(status(), " M main.tf\n");
}

TEST_F(ApplySuggestionTest, ASecondApplySaysAlreadyAppliedAndLeavesTheFileUntouched) {
  commit("a.txt", "one\nold\nthree\n");
  remember("a.txt", 2, {2, {"old"}, {"new"}});
  ASSERT_TRUE(apply("a.txt", 2).success);
  const auto path = repo / "a.txt";
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(path, past);

  const auto again = apply("a.txt", 2);

  EXPECT_TRUE(again.success) << again.message;
  EXPECT_NE(again.message.find("already"), std::string::npos) << again.message;
  EXPECT_EQ(repo.read("a.txt"), "one\nnew\nthree\n");
  EXPECT_EQ(fs::last_write_time(path), past);
}

TEST_F(ApplySuggestionTest, AFixThatKeepsItsLineAndAddsOneIsNotAddedTwice) {
  commit("play.yml", "- name: run\n  command: make\n");
  remember("play.yml", 2, {2, {"  command: make"}, {"  command: make", "  changed_when: false"}});

  ASSERT_TRUE(apply("play.yml", 2).success);
  const auto again = apply("play.yml", 2);

  EXPECT_TRUE(again.success);
  EXPECT_NE(again.message.find("already"), std::string::npos) << again.message;
  EXPECT_EQ(repo.read("play.yml"), "- name: run\n  command: make\n  changed_when: false\n");
}

// Where the fixed lines are found once the file moved on after the review.
struct PlacementCase {
  const char* name;
  std::string before;
  review::Fix fix;
  bool success;
  std::string after;  // the file afterwards (unchanged when refused)
  std::string message;
  friend void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }
};

std::string numbered(int from, int to) {
  std::string lines;
  for (int i = from; i <= to; ++i) lines += "line " + std::to_string(i) + "\n";
  return lines;
}

class ApplyPlacement : public ApplySuggestionTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(ApplyPlacement, FindsTheLinesByContentNearTheReviewedLine) {
  const auto& c = GetParam();
  commit("f.txt", c.before);
  remember("f.txt", c.fix.startLine, c.fix);

  const auto outcome = apply("f.txt", c.fix.startLine);

  EXPECT_EQ(outcome.success, c.success) << outcome.message;
  EXPECT_EQ(outcome.message, c.message);
  EXPECT_EQ(repo.read("f.txt"), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyPlacement,
    ::testing::Values(
        PlacementCase{"MovedDownFiveLines", numbered(1, 5) + "a\nold\nc\n", {2, {"old"}, {"new"}}, true,
                      numbered(1, 5) + "a\nnew\nc\n",
                      "Applied the fix to f.txt at line 7. (The lines had moved there from line 2 since the review.)"},
        PlacementCase{"OriginalEdited", "a\nold, edited\nc\n", {2, {"old"}, {"new"}}, false, "a\nold, edited\nc\n",
                      kChangedSentence},
        PlacementCase{"NearestOfTwoCopies", "old\nx\nx\nx\nx\nx\nx\nold\nx\n", {7, {"old"}, {"new"}}, true,
                      "old\nx\nx\nx\nx\nx\nx\nnew\nx\n",
                      "Applied the fix to f.txt at line 8. (The lines had moved there from line 7 since the review.)"},
        PlacementCase{"EqualDistanceTakesTheEarlier", "x\nold\nx\nold\nx\n", {3, {"old"}, {"new"}}, true,
                      "x\nnew\nx\nold\nx\n",
                      "Applied the fix to f.txt at line 2. (The lines had moved there from line 3 since the review.)"},
        PlacementCase{"AllLinesOfTheBlockMustMatch", "a\nb\nX\n", {1, {"a", "b", "c"}, {"abc"}}, false, "a\nb\nX\n",
                      kChangedSentence},
        PlacementCase{"TooFarAway", numbered(1, 150) + "old\n", {1, {"old"}, {"new"}}, false,
                      numbered(1, 150) + "old\n", kChangedSentence},
        PlacementCase{"RemovedLinesAreNotTakenForApplied", "a\nc\n", {2, {"b"}, {}}, false, "a\nc\n",
                      kChangedSentence}),
    [](const auto& info) { return std::string(info.param.name); });

// Line endings, the final newline and how many lines replace how many.
struct EndingCase {
  const char* name;
  std::string before;
  review::Fix fix;
  std::string after;
  friend void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }
};

class ApplyLineEndings : public ApplySuggestionTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(ApplyLineEndings, KeepsEachLinesEnding) {
  const auto& c = GetParam();
  commit("f.txt", c.before);
  remember("f.txt", c.fix.startLine, c.fix);

  const auto outcome = apply("f.txt", c.fix.startLine);

  ASSERT_TRUE(outcome.success) << outcome.message;
  EXPECT_EQ(repo.read("f.txt"), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyLineEndings,
    ::testing::Values(
        EndingCase{"CrlfFileStaysCrlf", "a\r\nold\r\nc\r\n", {2, {"old"}, {"new 1", "new 2"}},
                   "a\r\nnew 1\r\nnew 2\r\nc\r\n"},
        EndingCase{"MixedFileKeepsItsOtherLines", "a\r\nold\nc\r\n", {2, {"old"}, {"new"}}, "a\r\nnew\nc\r\n"},
        EndingCase{"FixTextsWithACarriageReturn", "a\r\nold\r\n", {2, {"old\r"}, {"new\r"}}, "a\r\nnew\r\n"},
        EndingCase{"NoFinalNewlineStaysWithout", "a\nold", {2, {"old"}, {"new 1", "new 2"}}, "a\nnew 1\nnew 2"},
        EndingCase{"CrlfWithoutFinalNewline", "a\r\nold", {2, {"old"}, {"new 1", "new 2"}}, "a\r\nnew 1\r\nnew 2"},
        EndingCase{"FewerLinesThanReplaced", "a\nb\nc\nd\n", {2, {"b", "c"}, {"bc"}}, "a\nbc\nd\n"},
        EndingCase{"RemovingTheLastLineAddsNoNewline", "a\nold", {2, {"old"}, {}}, "a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApplySuggestionTest, KeepsTheFilesPermissions) {
  commit("deploy.sh", "#!/bin/sh\nrm -rf $DIR/\n");
  fs::permissions(repo / "deploy.sh", static_cast<fs::perms>(0755));
  remember("deploy.sh", 2, {2, {"rm -rf $DIR/"}, {"rm -rf \"${DIR:?}/\""}});

  ASSERT_TRUE(apply("deploy.sh", 2).success);

  struct stat info {};
  ASSERT_EQ(::stat((repo / "deploy.sh").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  EXPECT_EQ(repo.read("deploy.sh"), "#!/bin/sh\nrm -rf \"${DIR:?}/\"\n");
}

// Paths a fix must never be written to, even when a fix is remembered for them.
struct RefusedPath {
  const char* name;
  std::string path;  // "{outside}" stands for the folder outside the tree, "{outsideName}" for its name
  std::string reason;
  friend void PrintTo(const RefusedPath& c, std::ostream* out) { *out << c.name; }
};

class ApplyRefusedPath : public ApplySuggestionTest, public ::testing::WithParamInterface<RefusedPath> {
 protected:
  void SetUp() override {
    outside.file("a.txt", "old\n");
    commit("a.txt", "old\n");
    commit("sub/a.txt", "old\n");
    commit("docs/readme.md", "old\n");
    commit("bin.dat", std::string("old\n\0\x01\n", 7));
    fs::create_symlink(outside / "a.txt", repo.path() / "link-out.txt");
    fs::create_symlink(repo / "a.txt", repo.path() / "link-in.txt");
    // A folder of the tree replaced by a link after the review.
    fs::remove_all(repo.path() / "sub");
    fs::create_directory_symlink(outside.path(), repo.path() / "sub");
  }
  std::string resolve(std::string path) const {
    for (const auto& [marker, value] : {std::pair<std::string, std::string>{"{outsideName}", outside.path().filename()},
                                        std::pair<std::string, std::string>{"{outside}", outside.path()}}) {
      if (const auto at = path.find(marker); at != std::string::npos) path.replace(at, marker.size(), value);
    }
    return path;
  }
  TempDir outside;
};

TEST_P(ApplyRefusedPath, RefusesNamingTheReasonAndWritesNothing) {
  const auto& c = GetParam();
  const auto path = resolve(c.path);
  remember(path, 1, {1, {"old"}, {"new"}});

  const auto outcome = apply(path, 1);

  EXPECT_FALSE(outcome.success);
  EXPECT_NE(outcome.message.find(c.reason), std::string::npos) << outcome.message;
  EXPECT_EQ(repo.read("a.txt"), "old\n");
  EXPECT_EQ(readFile(outside / "a.txt"), "old\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyRefusedPath,
    ::testing::Values(RefusedPath{"DotDot", "../{outsideName}/a.txt", "without \"..\""},
                      RefusedPath{"Absolute", "{outside}/a.txt", "not absolute"},
                      RefusedPath{"LinkToAFileOutside", "link-out.txt", "symbolic link"},
                      RefusedPath{"LinkInsideTheTree", "link-in.txt", "symbolic link"},
                      RefusedPath{"FolderLinkOutside", "sub/a.txt", "symbolic link"},
                      RefusedPath{"GitConfig", ".git/config", ".git"},
                      RefusedPath{"GitConfigOtherCase", ".GIT/config", ".git"},
                      RefusedPath{"EmptyPart", "sub//a.txt", "empty"},
                      RefusedPath{"Empty", "", "No file"},
                      RefusedPath{"Missing", "gone.txt", "does not exist"},
                      RefusedPath{"DotPart", "./a.txt", "\".\""},
                      RefusedPath{"Folder", "docs", "not a regular file"},
                      RefusedPath{"BinaryFile", "bin.dat", "binary"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApplySuggestionTest, WithoutARememberedFixAsksForAChangeByHand) {
  commit("a.txt", "old\n");
  remember("a.txt", 1, {1, {"old"}, {"new"}});
  struct Miss {
    std::string file;
    int line;
    std::string message;
  };
  const std::vector<Miss> misses = {{"a.txt", 1, "another message"}, {"a.txt", 2, kMessage}, {"b.txt", 1, kMessage}};
  for (const auto& miss : misses) {
    const auto outcome = apply(miss.file, miss.line, miss.message);
    EXPECT_FALSE(outcome.success);
    EXPECT_NE(outcome.message.find(kByHand), std::string::npos) << outcome.message;
  }
  remember("a.txt", 1, {1, {}, {"inserted"}});
  const auto nothingToCompare = apply("a.txt", 1);
  EXPECT_FALSE(nothingToCompare.success);
  EXPECT_NE(nothingToCompare.message.find(kByHand), std::string::npos) << nothingToCompare.message;
  EXPECT_EQ(repo.read("a.txt"), "old\n");
}

TEST_F(ApplySuggestionTest, AcceptsAnyFolderInsideTheTreeAsTheRepository) {
  commit("modules/net/main.tf", "old\n");
  remember("modules/net/main.tf", 1, {1, {"old"}, {"new"}});

  const auto outcome = applySuggestion({repo / "modules/net", "modules/net/main.tf", 1, kMessage}, fixes);

  EXPECT_TRUE(outcome.success) << outcome.message;
  EXPECT_EQ(repo.read("modules/net/main.tf"), "new\n");
}

TEST_F(ApplySuggestionTest, ARepositoryPathThatCannotBeOpenedIsARefusal) {
  TempDir plain;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {plain.path(), "not inside a git repository"},
      {plain / "missing", "does not exist"},
      {"relative/path", "absolute"},
      {"", "No repository folder"},
  };
  for (const auto& [repoPath, reason] : cases) {
    ApplyOutcome outcome;
    EXPECT_NO_THROW(outcome = applySuggestion({repoPath, "a.txt", 1, kMessage}, fixes));
    EXPECT_FALSE(outcome.success);
    EXPECT_NE(outcome.message.find(reason), std::string::npos) << outcome.message;
  }
}

TEST_F(ApplySuggestionTest, AppliesToOneFileFromManyThreadsLoseNoChange) {
  constexpr int kLines = 8;
  std::string before;
  std::string expected;
  for (int i = 1; i <= kLines; ++i) {
    before += "old " + std::to_string(i) + "\n";
    expected += "new " + std::to_string(i) + "\n";
  }
  commit("f.txt", before);
  for (int i = 1; i <= kLines; ++i) {
    remember("f.txt", i, {i, {"old " + std::to_string(i)}, {"new " + std::to_string(i)}});
  }

  std::vector<ApplyOutcome> outcomes(kLines);
  std::vector<std::thread> threads;
  for (int i = 1; i <= kLines; ++i) {
    threads.emplace_back([&, i] { outcomes[i - 1] = apply("f.txt", i); });
  }
  for (auto& thread : threads) thread.join();

  for (const auto& outcome : outcomes) EXPECT_TRUE(outcome.success) << outcome.message;
  EXPECT_EQ(repo.read("f.txt"), expected);
  EXPECT_EQ(status(), " M f.txt\n");
}

}  // namespace
}  // namespace kestrelwood::apply
