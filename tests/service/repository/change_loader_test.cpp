#include "service/core/repository/change_loader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <utility>

#include "tests/service/git_fixture.hpp"
#include "tests/service/repository/expect_refusal.hpp"

namespace kestrelwood::repository {

void PrintTo(LineKind kind, std::ostream* out) {
  *out << (kind == LineKind::Added ? "added" : kind == LineKind::Removed ? "removed" : "context");
}
void PrintTo(SkipReason reason, std::ostream* out) { *out << "reason " << static_cast<int>(reason); }

namespace {

using testing::expectRefusal;
using testing::GitFixture;
using testing::TempDir;

/// "<prefix>1\n<prefix>2\n..." up to `count` lines.
std::string numberedLines(int count, const std::string& prefix = "line ") {
  std::string text;
  for (int i = 1; i <= count; ++i) text += prefix + std::to_string(i) + "\n";
  return text;
}

/// Line `number` (from 1) of `text`, without its ending.
std::string lineAt(std::string_view text, int number) {
  std::size_t start = 0;
  for (int i = 1; i < number; ++i) start = text.find('\n', start) + 1;
  return std::string(text.substr(start, text.find('\n', start) - start));
}

std::vector<std::string> pathsOf(const ChangeSet& changes) {
  std::vector<std::string> paths;
  for (const auto& file : changes.files) paths.push_back(file.path);
  return paths;
}

using Skipped = std::vector<std::pair<std::string, SkipReason>>;
Skipped skippedOf(const ChangeSet& changes) {
  Skipped skipped;
  for (const auto& file : changes.skipped) skipped.emplace_back(file.path, file.reason);
  return skipped;
}

const FileChange& fileAt(const ChangeSet& changes, const std::string& path) {
  const auto found = std::find_if(changes.files.begin(), changes.files.end(),
                                  [&](const FileChange& file) { return file.path == path; });
  if (found == changes.files.end()) throw std::runtime_error("no reviewed file " + path);
  return *found;
}

/// The old-file number of each line of `hunk` (0 for an added line): the
/// lines that are not added count on from the hunk's old start.
std::vector<int> oldNumbersOf(const Hunk& hunk) {
  std::vector<int> numbers;
  int next = hunk.oldStart;
  for (const auto& line : hunk.lines) numbers.push_back(line.kind == LineKind::Added ? 0 : next++);
  return numbers;
}

/// Every numbered line of the hunks is the line of that number in the file
/// it claims to come from, and the counts agree with the lines.
void expectLinesFromTheirFiles(const FileChange& file, const std::string& oldText) {
  int added = 0, removed = 0;
  for (const auto& hunk : file.hunks) {
    const auto oldNumbers = oldNumbersOf(hunk);
    for (std::size_t i = 0; i < hunk.lines.size(); ++i) {
      const auto& line = hunk.lines[i];
      if (line.kind != LineKind::Removed) {
        EXPECT_EQ(lineAt(file.newText, line.newNumber), line.text()) << file.path;
      }
      if (line.kind != LineKind::Added) {
        EXPECT_EQ(lineAt(oldText, oldNumbers[i]), line.text()) << file.path;
      }
      EXPECT_EQ(line.newNumber == 0, line.kind == LineKind::Removed);
      added += line.kind == LineKind::Added;
      removed += line.kind == LineKind::Removed;
    }
    EXPECT_EQ(std::count(oldNumbers.begin(), oldNumbers.end(), 0) + hunk.oldCount,
              static_cast<std::ptrdiff_t>(hunk.lines.size()))
        << file.path << ": the old count agrees with the lines not added";
  }
  EXPECT_EQ(file.addedLines, added) << file.path;
  EXPECT_EQ(file.removedLines, removed) << file.path;
}

std::vector<std::pair<LineKind, int>> changedLines(const FileChange& file) {
  std::vector<std::pair<LineKind, int>> lines;
  for (const auto& hunk : file.hunks) {
    const auto oldNumbers = oldNumbersOf(hunk);
    for (std::size_t i = 0; i < hunk.lines.size(); ++i) {
      const auto& line = hunk.lines[i];
      if (line.kind == LineKind::Added) lines.emplace_back(line.kind, line.newNumber);
      if (line.kind == LineKind::Removed) lines.emplace_back(line.kind, oldNumbers[i]);
    }
  }
  return lines;
}

std::string replaceLine(std::string text, int number, const std::string& replacement) {
  const std::string old = lineAt(text, number);
  return text.replace(text.find(old + "\n"), old.size(), replacement);
}

// ---------------------------------------------------------------------------
// The range

TEST(ReviewRange, HoldsTheTargetsChangesSinceTheMergeBaseOnly) {
  GitFixture repo;
  const std::string original = numberedLines(10);
  repo.write("a.txt", original);
  const std::string fork = repo.commitAll();
  repo.git({"checkout", "-q", "-b", "feature"});
  const std::string featureText = replaceLine(original, 2, "feature 2");
  repo.write("a.txt", featureText);
  repo.write("b.txt", "one\ntwo\n");
  repo.commitAll();
  repo.git({"checkout", "-q", "main"});
  repo.write("a.txt", replaceLine(original, 9, "main 9"));
  repo.write("main-only.txt", "after the fork\n");
  repo.commitAll();

  const ChangeSet changes = loadChangeSet(repo.top(), "main", "feature");

  EXPECT_EQ(changes.workTree, repo.top());
  EXPECT_EQ(changes.baseBranch, "main");
  EXPECT_EQ(changes.targetBranch, "feature");
  EXPECT_EQ(changes.mergeBase, fork);
  EXPECT_FALSE(changes.includesWorkingTree);
  EXPECT_EQ(pathsOf(changes), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_TRUE(changes.skipped.empty());

  const auto& a = fileAt(changes, "a.txt");
  EXPECT_EQ(a.kind, ChangeKind::Modified);
  EXPECT_EQ(a.newText, featureText);  // line 9 as on the feature branch
  EXPECT_EQ(changedLines(a), (std::vector<std::pair<LineKind, int>>{{LineKind::Removed, 2}, {LineKind::Added, 2}}));
  expectLinesFromTheirFiles(a, original);

  const auto& b = fileAt(changes, "b.txt");
  EXPECT_EQ(b.kind, ChangeKind::Added);
  EXPECT_EQ(b.newText, "one\ntwo\n");
  EXPECT_EQ(changedLines(b), (std::vector<std::pair<LineKind, int>>{{LineKind::Added, 1}, {LineKind::Added, 2}}));
}

TEST(ReviewRange, NumbersLinesAsInTheReviewedFile) {
  GitFixture repo;
  const std::string original = numberedLines(40);
  repo.write("a.txt", original);
  repo.commitAll();
  repo.git({"checkout", "-q", "-b", "feature"});
  // From the bottom up, so each edit names a line of the original.
  std::string edited = original;
  edited.erase(edited.find("line 30\n"), std::string("line 30\n").size());
  edited = replaceLine(edited, 15, "line 15\ninserted A\ninserted B");
  edited = replaceLine(edited, 3, "changed 3");
  repo.write("a.txt", edited);
  repo.commitAll();
  repo.git({"checkout", "-q", "main"});

  const ChangeSet changes = loadChangeSet(repo.top(), "main", "feature");
  const auto& a = fileAt(changes, "a.txt");
  EXPECT_EQ(a.hunks.size(), 3u);
  EXPECT_EQ(changedLines(a), (std::vector<std::pair<LineKind, int>>{{LineKind::Removed, 3},
                                                                  {LineKind::Added, 3},
                                                                  {LineKind::Added, 16},
                                                                  {LineKind::Added, 17},
                                                                  {LineKind::Removed, 30}}));
  EXPECT_EQ(a.hunks[1].newStart, 13);  // three lines of context before the insertion
  expectLinesFromTheirFiles(a, original);
}

TEST(ReviewRange, AcceptsARemoteTrackingBranch) {
  GitFixture upstream;
  upstream.write("a.txt", "a\n");
  upstream.commitAll();
  GitFixture repo;
  repo.git({"remote", "add", "origin", upstream.top()});
  repo.git({"fetch", "-q", "origin"});
  repo.git({"checkout", "-q", "-b", "feature", "origin/main"});
  repo.write("a.txt", "b\n");
  repo.commitAll();

  const ChangeSet changes = loadChangeSet(repo.top(), "origin/main", "feature");
  EXPECT_EQ(changes.mergeBase, upstream.head());
  EXPECT_EQ(pathsOf(changes), std::vector<std::string>{"a.txt"});
}

TEST(ReviewRange, DeletionsHaveRemovedLinesOnly) {
  GitFixture repo;
  repo.write("gone.txt", "x\ny\nz\n");
  repo.write("kept.txt", "k\n");
  repo.commitAll();
  repo.git({"checkout", "-q", "-b", "feature"});
  repo.git({"rm", "-q", "gone.txt"});
  repo.commitAll();

  const ChangeSet changes = loadChangeSet(repo.top(), "main", "feature");
  const auto& gone = fileAt(changes, "gone.txt");
  EXPECT_EQ(gone.kind, ChangeKind::Deleted);
  EXPECT_EQ(gone.oldPath, "gone.txt");
  EXPECT_EQ(gone.newText, "");
  EXPECT_EQ(gone.addedLines, 0);
  EXPECT_EQ(changedLines(gone), (std::vector<std::pair<LineKind, int>>{
                                    {LineKind::Removed, 1}, {LineKind::Removed, 2}, {LineKind::Removed, 3}}));
  expectLinesFromTheirFiles(gone, "x\ny\nz\n");
}

TEST(ReviewRange, HoldsEveryFileOfALargeChangeInPathOrder) {
  // Enough files for the loader to spread them over several threads.
  GitFixture repo;
  repo.write("keep.txt", "k\n");
  repo.commitAll();
  repo.git({"checkout", "-q", "-b", "feature"});
  std::map<std::string, std::string> written;  // ordered by path, as the change must be
  for (int i = 0; i < 300; ++i) {
    const std::string path = "dir" + std::to_string(i % 7) + "/file" + std::to_string(i) + ".txt";
    written[path] = numberedLines(i % 5 + 1, path + " ");
    repo.write(path, written[path]);
  }
  repo.write("dist/bundle.js", "x\n");
  repo.commitAll();
  repo.git({"checkout", "-q", "main"});

  const ChangeSet changes = loadChangeSet(repo.top(), "main", "feature");
  ASSERT_EQ(changes.files.size(), written.size());
  auto expected = written.begin();
  for (const auto& file : changes.files) {
    EXPECT_EQ(file.path, expected->first);
    EXPECT_EQ(file.newText, expected->second);
    expectLinesFromTheirFiles(file, "");
    ++expected;
  }
  EXPECT_EQ(skippedOf(changes), (Skipped{{"dist/bundle.js", SkipReason::Generated}}));
}

// ---------------------------------------------------------------------------
// The working tree

/// main with a.txt, staged.txt, gone.txt and a .gitignore; the feature
/// branch checked out with one commit on a.txt and uncommitted work on top.
struct DirtyFeature {
  GitFixture repo;
  std::string original = numberedLines(12);
  std::string onDisk;

  DirtyFeature() {
    repo.write("a.txt", original);
    repo.write("staged.txt", "s\n");
    repo.write("gone.txt", "g\n");
    repo.write(".gitignore", "*.log\n");
    repo.commitAll();
    repo.git({"checkout", "-q", "-b", "feature"});
    repo.write("a.txt", replaceLine(original, 1, "committed 1"));
    repo.commitAll();
    onDisk = replaceLine(replaceLine(original, 1, "committed 1"), 8, "uncommitted 8");
    repo.write("a.txt", onDisk);
    repo.write("staged.txt", "s\nstaged\n");
    repo.git({"add", "staged.txt"});
    std::filesystem::remove(repo / "gone.txt");
    repo.write("notes/new.txt", "untracked\nfile\n");
    repo.write("debug.log", "ignored\n");
  }
};

TEST(WorkingTree, IsPartOfTheChangeWhenTheTargetIsCheckedOut) {
  DirtyFeature feature;
  for (const std::string requested : {"feature", ""}) {
    const ChangeSet changes = loadChangeSet(feature.repo.top(), "main", requested);
    EXPECT_TRUE(changes.includesWorkingTree);
    EXPECT_EQ(changes.targetBranch, "feature");
    EXPECT_EQ(pathsOf(changes), (std::vector<std::string>{"a.txt", "gone.txt", "notes/new.txt", "staged.txt"}));

    const auto& a = fileAt(changes, "a.txt");
    EXPECT_EQ(a.newText, feature.onDisk);
    EXPECT_EQ(changedLines(a), (std::vector<std::pair<LineKind, int>>{{LineKind::Removed, 1},
                                                                    {LineKind::Added, 1},
                                                                    {LineKind::Removed, 8},
                                                                    {LineKind::Added, 8}}));
    expectLinesFromTheirFiles(a, feature.original);
    EXPECT_EQ(fileAt(changes, "gone.txt").kind, ChangeKind::Deleted);
    EXPECT_EQ(fileAt(changes, "staged.txt").newText, "s\nstaged\n");
    const auto& untracked = fileAt(changes, "notes/new.txt");
    EXPECT_EQ(untracked.kind, ChangeKind::Added);
    EXPECT_EQ(untracked.addedLines, 2);
    EXPECT_EQ(untracked.newText, "untracked\nfile\n");
  }
}

TEST(WorkingTree, IsNotPartOfTheChangeOfABranchThatIsNotCheckedOut) {
  DirtyFeature feature;
  feature.repo.git({"branch", "other"});  // the feature branch's commit, reviewed from elsewhere
  feature.repo.git({"stash", "-q", "--include-untracked"});
  feature.repo.git({"checkout", "-q", "main"});
  feature.repo.git({"stash", "pop", "-q"});  // the same uncommitted work, now on main

  const ChangeSet changes = loadChangeSet(feature.repo.top(), "main", "other");
  EXPECT_FALSE(changes.includesWorkingTree);
  EXPECT_EQ(pathsOf(changes), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(fileAt(changes, "a.txt").newText, replaceLine(feature.original, 1, "committed 1"));
}

TEST(WorkingTree, OfTheBaseBranchItselfIsReviewed) {
  GitFixture repo;
  repo.write("a.txt", "a\n");
  const std::string head = repo.commitAll();
  repo.write("a.txt", "a\nmore\n");

  const ChangeSet changes = loadChangeSet(repo.top(), "main", "main");
  EXPECT_EQ(changes.mergeBase, head);
  EXPECT_TRUE(changes.includesWorkingTree);
  EXPECT_EQ(fileAt(changes, "a.txt").addedLines, 1);
}

TEST(WorkingTree, OfADetachedHeadIsReviewedWhenNoTargetIsGiven) {
  GitFixture repo;
  repo.write("a.txt", "a\n");
  repo.commitAll();
  repo.write("a.txt", "b\n");
  const std::string detached = repo.commitAll();
  repo.git({"checkout", "-q", "--detach"});
  repo.write("c.txt", "new\n");

  const ChangeSet changes = loadChangeSet(repo.top(), "main", "");
  EXPECT_EQ(changes.targetBranch, "HEAD (detached at " + detached.substr(0, 7) + ")");
  EXPECT_TRUE(changes.includesWorkingTree);
  EXPECT_EQ(pathsOf(changes), std::vector<std::string>{"c.txt"});
}

TEST(WorkingTree, IsComparedThroughTheLineEndingFilters) {
  GitFixture repo;
  repo.write("a.txt", "a\nb\nc\n");
  repo.commitAll();
  repo.git({"config", "core.autocrlf", "true"});
  repo.write("a.txt", "a\r\nB\r\nc\r\n");

  const ChangeSet changes = loadChangeSet(repo.top(), "main", "main");
  const auto& a = fileAt(changes, "a.txt");
  EXPECT_EQ(changedLines(a), (std::vector<std::pair<LineKind, int>>{{LineKind::Removed, 2}, {LineKind::Added, 2}}));
  EXPECT_EQ(a.newText, "a\r\nB\r\nc\r\n");
}

// ---------------------------------------------------------------------------
// Renames, in a commit and in the working tree

enum class Where { Committed, WorkingTree };

class Renames : public ::testing::TestWithParam<Where> {};

TEST_P(Renames, AreOneChangeFromTheOldPath) {
  GitFixture repo;
  const std::string text = numberedLines(20);
  const std::string other = numberedLines(20, "other ");
  repo.write("old/pure.txt", text);
  repo.write("edited.txt", other);
  repo.commitAll();
  repo.git({"checkout", "-q", "-b", "feature"});
  std::filesystem::create_directories(repo / "new");
  std::filesystem::rename(repo / "old/pure.txt", repo / "new/pure.txt");
  std::filesystem::remove(repo / "edited.txt");
  repo.write("renamed.txt", replaceLine(other, 10, "edited 10"));
  if (GetParam() == Where::Committed) {
    repo.commitAll();
    repo.git({"checkout", "-q", "main"});
  }

  const ChangeSet changes = loadChangeSet(repo.top(), "main", "feature");
  EXPECT_EQ(pathsOf(changes), (std::vector<std::string>{"new/pure.txt", "renamed.txt"}));

  const auto& pure = fileAt(changes, "new/pure.txt");
  EXPECT_EQ(pure.kind, ChangeKind::Renamed);
  EXPECT_EQ(pure.oldPath, "old/pure.txt");
  EXPECT_TRUE(pure.hunks.empty());
  EXPECT_EQ(pure.newText, text);

  const auto& edited = fileAt(changes, "renamed.txt");
  EXPECT_EQ(edited.kind, ChangeKind::Renamed);
  EXPECT_EQ(edited.oldPath, "edited.txt");
  EXPECT_EQ(changedLines(edited),
            (std::vector<std::pair<LineKind, int>>{{LineKind::Removed, 10}, {LineKind::Added, 10}}));
  expectLinesFromTheirFiles(edited, other);
}

INSTANTIATE_TEST_SUITE_P(Both, Renames, ::testing::Values(Where::Committed, Where::WorkingTree),
                         [](const auto& info) { return info.param == Where::Committed ? "Committed" : "WorkingTree"; });

// ---------------------------------------------------------------------------
// Files left out, in a commit and in the working tree

class LeftOut : public ::testing::TestWithParam<Where> {};

TEST_P(LeftOut, AreListedWithTheirReason) {
  TempDir outside;
  const std::string secret = outside.file("secret.txt", "outside the working tree\n");
  GitFixture repo;
  repo.write("Cargo.lock", "old lock\n");
  repo.write("kept.txt", "k\n");
  const std::string base = repo.commitAll();
  repo.git({"checkout", "-q", "-b", "feature"});

  repo.write(".gitattributes", "schema.ts linguist-generated\nvendor/ours.js -linguist-vendored\n*.dat binary\n");
  repo.write("table.dat", "text, but marked binary\n");
  repo.write("normal.txt", "reviewed\n");
  repo.write("image.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  repo.write("package-lock.json", "{}\n");
  repo.write("web/yarn.lock", "# yarn\n");
  repo.write("vendor/lib.js", "lib();\n");
  repo.write("vendor/ours.js", "ours();\n");
  repo.write("dist/app.js", "app();\n");
  repo.write("app.min.js", "a();\n");
  repo.write("gen.go", "// Code generated by stringer. DO NOT EDIT.\npackage x\n");
  repo.write("schema.ts", "export type A = string;\n");
  repo.write("big.txt", std::string(1500, 'x') + "\n");
  std::filesystem::create_symlink(secret, repo / "escape");
  std::filesystem::create_symlink(outside.path(), repo / "escape-dir");
  std::filesystem::remove(repo / "Cargo.lock");
  if (GetParam() == Where::Committed) {
    repo.commitAll();
    repo.git({"checkout", "-q", "main"});
  }

  const ChangeSet changes = loadChangeSet(repo.top(), "main", "feature", ChangeLimits{.maxFileBytes = 1000});

  EXPECT_EQ(changes.mergeBase, base);
  EXPECT_EQ(pathsOf(changes), (std::vector<std::string>{".gitattributes", "normal.txt", "vendor/ours.js"}));
  const Skipped expected = {
      {"Cargo.lock", SkipReason::LockFile},     {"app.min.js", SkipReason::Generated},
      {"big.txt", SkipReason::TooLarge},        {"dist/app.js", SkipReason::Generated},
      {"escape", SkipReason::SymbolicLink},     {"escape-dir", SkipReason::SymbolicLink},
      {"gen.go", SkipReason::Generated},        {"image.png", SkipReason::Binary},
      {"package-lock.json", SkipReason::LockFile}, {"schema.ts", SkipReason::Generated},
      {"table.dat", SkipReason::Binary},
      {"vendor/lib.js", SkipReason::Vendored},  {"web/yarn.lock", SkipReason::LockFile},
  };
  EXPECT_EQ(skippedOf(changes), expected);
}

// Attributes also come from a folder's own .gitattributes, for the files
// below it only, and from the repository's info/attributes, for every file.
TEST_P(LeftOut, ByTheAttributesOfTheirFolder) {
  GitFixture repo;
  repo.write("kept.txt", "k\n");
  repo.commitAll();
  repo.git({"checkout", "-q", "-b", "feature"});
  repo.write("docs/api/.gitattributes", "*.md linguist-generated\n");
  repo.write("docs/api/ref.md", "# generated reference\n");
  repo.write("docs/api/deep/more.md", "# generated too\n");
  repo.write("docs/guide.md", "# written by hand\n");
  repo.write("notes.md", "# written by hand\n");
  if (GetParam() == Where::Committed) {
    repo.commitAll();
    repo.git({"checkout", "-q", "main"});
  }

  const ChangeSet changes = loadChangeSet(repo.top(), "main", "feature");

  EXPECT_EQ(pathsOf(changes), (std::vector<std::string>{"docs/api/.gitattributes", "docs/guide.md", "notes.md"}));
  EXPECT_EQ(skippedOf(changes), (Skipped{{"docs/api/deep/more.md", SkipReason::Generated},
                                         {"docs/api/ref.md", SkipReason::Generated}}));
}

TEST_P(LeftOut, ByTheRepositorysInfoAttributes) {
  GitFixture repo;
  repo.write("kept.txt", "k\n");
  repo.commitAll();
  repo.git({"checkout", "-q", "-b", "feature"});
  repo.write("tools/out.gen", "text, but marked binary\n");
  repo.write("tools/in.txt", "reviewed\n");
  if (GetParam() == Where::Committed) {
    repo.commitAll();
    repo.git({"checkout", "-q", "main"});
  }
  repo.write(".git/info/attributes", "*.gen binary\n");

  const ChangeSet changes = loadChangeSet(repo.top(), "main", "feature");

  EXPECT_EQ(pathsOf(changes), (std::vector<std::string>{"tools/in.txt"}));
  EXPECT_EQ(skippedOf(changes), (Skipped{{"tools/out.gen", SkipReason::Binary}}));
}

INSTANTIATE_TEST_SUITE_P(Both, LeftOut, ::testing::Values(Where::Committed, Where::WorkingTree),
                         [](const auto& info) { return info.param == Where::Committed ? "Committed" : "WorkingTree"; });

TEST(LeftOut, ASubmoduleIsListed) {
  GitFixture repo;
  repo.write("a.txt", "a\n");
  const std::string commit = repo.commitAll();
  repo.git({"checkout", "-q", "-b", "feature"});
  repo.git({"update-index", "--add", "--cacheinfo", "160000," + commit + ",lib/sub"});
  repo.git({"commit", "-q", "-m", "submodule"});
  repo.git({"checkout", "-q", "main"});

  const ChangeSet changes = loadChangeSet(repo.top(), "main", "feature");
  EXPECT_TRUE(changes.files.empty());
  EXPECT_EQ(skippedOf(changes), (Skipped{{"lib/sub", SkipReason::Submodule}}));
}

struct AttributeCase {
  const char* name;
  const char* checkedOutAttributes;  // .gitattributes of the checked-out main branch
  const char* targetAttributes;      // .gitattributes committed on the target branch
  bool reviewed;
};

class AttributesOfTheTarget : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(AttributesOfTheTarget, DecideNotThoseOfTheCheckedOutBranch) {
  GitFixture repo;
  repo.write(".gitattributes", GetParam().checkedOutAttributes);
  repo.commitAll();
  repo.git({"checkout", "-q", "-b", "feature"});
  repo.write(".gitattributes", GetParam().targetAttributes);
  repo.write("notes/todo.txt", "write tests\n");
  repo.commitAll();
  repo.git({"checkout", "-q", "main"});

  const ChangeSet changes = loadChangeSet(repo.top(), "main", "feature");
  if (GetParam().reviewed) {
    EXPECT_NO_THROW(fileAt(changes, "notes/todo.txt"));
  } else {
    EXPECT_EQ(skippedOf(changes), (Skipped{{"notes/todo.txt", SkipReason::Generated}}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AttributesOfTheTarget,
    ::testing::Values(AttributeCase{"target_marks", "# none\n", "*.txt linguist-generated\n", false},
                      AttributeCase{"target_unmarks", "*.txt linguist-generated\n", "# none\n", true},
                      AttributeCase{"target_overrides", "*.txt linguist-generated\n", "*.txt -linguist-generated\n",
                                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Refusals

struct RefusalCase {
  const char* name;
  std::function<void(const GitFixture&)> arrange;  // on a repository with main (a.txt) and feature (b.txt)
  const char* base;
  const char* target;
  const char* sentence;
};

class RangeRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RangeRefusal, TellsTheUserWhatToDo) {
  GitFixture repo("trunk");
  repo.write("a.txt", "a\n");
  repo.commitAll();
  repo.git({"checkout", "-q", "-b", "feature"});
  repo.write("b.txt", "b\n");
  repo.commitAll();
  repo.git({"checkout", "-q", "trunk"});
  GetParam().arrange(repo);
  expectRefusal([&] { loadChangeSet(repo.top(), GetParam().base, GetParam().target); }, GetParam().sentence);
}

const auto nothing = [](const GitFixture&) {};

INSTANTIATE_TEST_SUITE_P(
    Table, RangeRefusal,
    ::testing::Values(
        RefusalCase{"no_main_branch", nothing, "main", "feature",
                    "This repository has no branch named \"main\". Choose a base branch from the list."},
        RefusalCase{"no_base", nothing, "", "feature", "No base branch was given. Choose a base branch from the list."},
        RefusalCase{"unknown_target", nothing, "trunk", "nope",
                    "This repository has no branch named \"nope\" to review. Choose a target branch from the list."},
        RefusalCase{"revision_expression", nothing, "trunk", "feature~1", "no branch named \"feature~1\""},
        RefusalCase{"tag_is_not_a_branch", [](const GitFixture& repo) { repo.git({"tag", "v1", "feature"}); },
                    "trunk", "v1", "no branch named \"v1\""},
        RefusalCase{"unrelated_histories",
                    [](const GitFixture& repo) {
                      repo.git({"checkout", "-q", "--orphan", "orphan"});
                      repo.commitAll("unrelated");
                      repo.git({"checkout", "-q", "trunk"});
                    },
                    "trunk", "orphan", "The branches \"trunk\" and \"orphan\" have unrelated histories"},
        RefusalCase{"same_branch_not_checked_out", nothing, "feature", "feature",
                    "The base branch and the target branch are both \"feature\", so there is nothing to review."},
        RefusalCase{"same_commit", [](const GitFixture& repo) { repo.git({"branch", "copy", "feature"}); }, "feature",
                    "copy", "The branches \"feature\" and \"copy\" point at the same commit"},
        RefusalCase{"checked_out_and_clean", nothing, "trunk", "trunk",
                    "both \"trunk\", so there is nothing to review"},
        RefusalCase{"checked_out_and_clean_by_default", nothing, "trunk", "", "both \"trunk\""},
        RefusalCase{"checked_out_branch_unborn",
                    [](const GitFixture& repo) { repo.git({"checkout", "-q", "--orphan", "fresh"}); }, "trunk", "",
                    "The branch \"fresh\" has no commits yet"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RangeRefusal, NoChangeIsItsOwnKindAndOtherRefusalsAreNot) {
  GitFixture repo("trunk");
  repo.write("a.txt", "a\n");
  repo.commitAll("a");
  repo.git({"branch", "copy"});
  const auto kindOf = [&](const std::string& base, const std::string& target) {
    try {
      loadChangeSet(repo.top(), base, target);
    } catch (const review::ReviewError& error) {
      return error.kind();
    }
    return review::ErrorKind::ProviderFailure;  // not refused at all
  };
  EXPECT_EQ(kindOf("trunk", "copy"), review::ErrorKind::NothingToReview);
  EXPECT_EQ(kindOf("trunk", ""), review::ErrorKind::NothingToReview);
  EXPECT_EQ(kindOf("nope", "copy"), review::ErrorKind::BadRequest);
}

TEST(RangeRefusal, ARepositoryWithoutCommits) {
  GitFixture repo;
  repo.write("a.txt", "a\n");
  expectRefusal([&] { loadChangeSet(repo.top(), "main", ""); }, "This repository has no commits yet");
}

}  // namespace
}  // namespace kestrelwood::repository
