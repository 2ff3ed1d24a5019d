/*
 * Checks validateRepository on real repositories: the top path it answers, the current branch, the
 * dirty flag and the refusals it throws. The parameterised suites share one pattern, in which a
 * table row pairs a callable that prepares the repository or folder with the expected outcome.
 * Each run builds its own fixture or scratch folder, so rows do not depend on one another. The
 * last tests cover a change of owner and hold listBranches and loadChangeSet to the same refusal.
 */
#include "service/core/repository/repository_info.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "service/core/repository/branch_list.hpp"
#include "service/core/repository/change_loader.hpp"
#include "tests/service/git_fixture.hpp"
#include "tests/service/repository/expect_refusal.hpp"

namespace kestrelwood::repository {
namespace {

using testing::expectRefusal;
using testing::GitFixture;
using testing::TempDir;

TEST(ValidateRepository, AnswersTheTopOfTheWorkingTreeFromAnyFolderInside) {
  GitFixture repo;
  repo.write("src/deep/a.txt", "a\n");
  repo.commitAll();
  // The trailing slash must not survive into the answer: all four spellings give exactly
  // repo.top().
  for (const auto& folder : {repo.top(), repo.top() + "/", repo / "src", repo / "src/deep"}) {
    EXPECT_EQ(validateRepository(folder).path, repo.top()) << folder;
  }
}

// The expected name is returned by the callable, not stored, because the detached text holds a
// commit id known only once the commit is made.
struct BranchCase {
  const char* name;
  std::function<std::string(const GitFixture&)> arrange;  // answers the expected current branch
};

class CurrentBranch : public ::testing::TestWithParam<BranchCase> {};

TEST_P(CurrentBranch, NamesWhatIsCheckedOut) {
  GitFixture repo("trunk");
  const std::string expected = GetParam().arrange(repo);
  EXPECT_EQ(validateRepository(repo.top()).currentBranch, expected);
}

// The closing lambda turns each row's name into part of the test name, so names must be unique
// within the table and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Heads, CurrentBranch,
    ::testing::Values(
        BranchCase{"branch", [](const GitFixture& repo) { repo.commitAll(); return std::string("trunk"); }},
        BranchCase{"slashed_branch",
                   [](const GitFixture& repo) {
                     repo.commitAll();
                     repo.git({"checkout", "-q", "-b", "feature/x"});
                     return std::string("feature/x");
                   }},
        BranchCase{"detached",
                   [](const GitFixture& repo) {
                     const auto id = repo.commitAll();
                     repo.git({"checkout", "-q", "--detach"});
                     // Only the first seven characters of the id are shown: an id starting
                     // 0123456789 gives "HEAD (detached at 0123456)".
                     return "HEAD (detached at " + id.substr(0, 7) + ")";
                   }},
        BranchCase{"unborn", [](const GitFixture&) { return std::string("trunk"); }},
        BranchCase{"unborn_after_switch",
                   [](const GitFixture& repo) {
                     repo.commitAll();
                     // HEAD now points at a branch without a commit, so the name has to come from
                     // HEAD itself; looking up its commit would find nothing.
                     repo.git({"checkout", "-q", "--orphan", "fresh"});
                     return std::string("fresh");
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

struct DirtyCase {
  const char* name;
  std::function<void(const GitFixture&)> arrange;  // on a repository with one commit
  bool dirty;
};

class Dirtiness : public ::testing::TestWithParam<DirtyCase> {};

TEST_P(Dirtiness, CountsStagedUnstagedAndUntrackedButNotIgnored) {
  GitFixture repo;
  repo.write("tracked.txt", "one\n");
  // Committed with the rest below, so the ignore file does not itself count as untracked.
  repo.write(".gitignore", "*.log\nlogs/\n");
  repo.commitAll();
  GetParam().arrange(repo);
  EXPECT_EQ(validateRepository(repo.top()).isDirty, GetParam().dirty);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, Dirtiness,
    ::testing::Values(
        DirtyCase{"clean", [](const GitFixture&) {}, false},
        DirtyCase{"ignored_files_only",
                  [](const GitFixture& repo) {
                    repo.write("run.log", "x\n");
                    repo.write("logs/deep/trace.txt", "x\n");
                    // No pattern matches the tmp folder itself, only the file in it, so a new
                    // folder alone must not make the repository dirty.
                    repo.write("tmp/only-ignored-inside.log", "x\n");
                  },
                  false},
        DirtyCase{"staged",
                  [](const GitFixture& repo) {
                    repo.write("tracked.txt", "two\n");
                    // After this the working file equals the index, so only comparing the index
                    // with HEAD reveals the change.
                    repo.git({"add", "tracked.txt"});
                  },
                  true},
        DirtyCase{"unstaged", [](const GitFixture& repo) { repo.write("tracked.txt", "two\n"); }, true},
        DirtyCase{"deleted", [](const GitFixture& repo) { std::filesystem::remove(repo / "tracked.txt"); }, true},
        DirtyCase{"untracked_in_new_folder", [](const GitFixture& repo) { repo.write("new/dir/file.txt", "x\n"); },
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// Plain tests can share the suite name, as the table's runs are registered under the Changes/
// prefix.
TEST(Dirtiness, OfAnUnbornRepositoryIsWhatIsStagedOrUntracked) {
  GitFixture repo;
  EXPECT_FALSE(validateRepository(repo.top()).isDirty);
  repo.write("first.txt", "x\n");
  EXPECT_TRUE(validateRepository(repo.top()).isDirty);
  // Moves the file from untracked to staged; with no HEAD commit to compare against, it must still
  // count.
  repo.git({"add", "first.txt"});
  EXPECT_TRUE(validateRepository(repo.top()).isDirty);
}

struct RefusalCase {
  const char* name;
  std::function<std::string(const TempDir&)> folder;  // the folder to validate, made in a scratch folder
  // Matched as a part of the error message, so a fragment is enough.
  const char* reason;
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, NamesTheReason) {
  // Lives until the check is over, because the paths a row returns may lie inside it.
  TempDir scratch;
  const std::string folder = GetParam().folder(scratch);
  expectRefusal([&] { validateRepository(folder); }, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, Refusal,
    ::testing::Values(
        RefusalCase{"empty", [](const TempDir&) { return std::string(); }, "No repository folder was given"},
        RefusalCase{"relative", [](const TempDir&) { return std::string("some/repo"); }, "must be an absolute path"},
        RefusalCase{"missing", [](const TempDir& dir) { return dir / "missing"; }, "does not exist"},
        RefusalCase{"file", [](const TempDir& dir) { return dir.file("notes.txt"); }, "is a file, not a folder"},
        RefusalCase{"outside_any_repository", [](const TempDir& dir) { return dir.dir("plain"); },
                    "not inside a git repository"},
        RefusalCase{"bare",
                    [](const TempDir& dir) {
                      // Serves only to run git; the bare repository is created under dir, so it
                      // does not depend on this fixture's lifetime.
                      const GitFixture scratch;
                      const std::string bare = dir / "bare.git";
                      scratch.git({"init", "-q", "--bare", bare});
                      return bare;
                    },
                    "is bare"}),
    [](const auto& info) { return std::string(info.param.name); });

/// Gives every file below `top` to another user; false when not permitted.
bool giveToAnotherUser(const std::filesystem::path& top) {
  constexpr uid_t kNobody = 65534;
  // The iterator below does not yield top itself, so it is changed first. lchown acts on a
  // symbolic link, not on what it points to.
  if (::lchown(top.c_str(), kNobody, kNobody) != 0) return false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
    // Entries before this one have already changed owner when this fails, so the caller must not
    // go on using the tree as its own.
    if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) return false;
  }
  return true;
}

TEST(Refusal, ARepositoryOwnedByAnotherUser) {
  GitFixture repo;
  repo.commitAll();
  // Files given to the user running the test would still be its own and cause no refusal, so that
  // case is skipped before any owner is changed.
  if (::geteuid() == 65534 || !giveToAnotherUser(repo.path())) GTEST_SKIP() << "cannot give files to another user";
  expectRefusal([&] { validateRepository(repo.top()); }, "owned by another user");
}

TEST(Refusal, IsTheSameForBranchesAndChanges) {
  TempDir plain;
  const std::string reason = "not inside a git repository";
  expectRefusal([&] { listBranches(plain.path()); }, reason);
  // Neither branch exists here, so the folder must be refused before the branch names are looked
  // up.
  expectRefusal([&] { loadChangeSet(plain.path(), "main", "feature"); }, reason);
}

}  // namespace
}  // namespace kestrelwood::repository
