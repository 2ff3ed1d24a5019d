/*
 * Runs listBranches against real repositories that git commands build through GitFixture. Tests
 * arrange branches and HEAD first; where entries are expected, the whole vector is compared, so
 * order, names and the current flag are checked together.
 */
#include "service/core/repository/branch_list.hpp"

#include <gtest/gtest.h>

#include "tests/service/git_fixture.hpp"

namespace kestrelwood::repository {

// Kept outside the unnamed namespace, since gtest and the vector comparison find both functions by
// argument-dependent lookup.
bool operator==(const BranchInfo& a, const BranchInfo& b) { return a.name == b.name && a.isCurrent == b.isCurrent; }
void PrintTo(const BranchInfo& branch, std::ostream* out) {
  *out << branch.name << (branch.isCurrent ? " (current)" : "");
}

namespace {

using testing::GitFixture;

TEST(ListBranches, LocalOnesSortedThenRemoteTrackingOnesWithoutOriginHead) {
  GitFixture upstream;
  upstream.commitAll();
  upstream.git({"branch", "release"});
  upstream.git({"branch", "alpha"});

  GitFixture repo;
  repo.commitAll();
  repo.git({"branch", "zeta"});
  repo.git({"branch", "feature/x"});
  repo.git({"checkout", "-q", "-b", "beta"});
  repo.git({"remote", "add", "origin", upstream.top()});
  repo.git({"fetch", "-q", "origin"});
  repo.git({"remote", "set-head", "origin", "main"});  // refs/remotes/origin/HEAD, a symbolic ref
  // Guards the arrangement: without this ref, the expected list would match even if listBranches
  // kept origin/HEAD.
  ASSERT_NE(repo.git({"symbolic-ref", "refs/remotes/origin/HEAD"}), "");

  // One sort over all names would put origin/alpha before zeta; the local group has to end first.
  const std::vector<BranchInfo> expected = {
      {"beta", true},          {"feature/x", false},     {"main", false},        {"zeta", false},
      {"origin/alpha", false}, {"origin/main", false}, {"origin/release", false},
  };
  EXPECT_EQ(listBranches(repo.top()), expected);
}

TEST(ListBranches, NoneIsCurrentOnADetachedHead) {
  GitFixture repo;
  repo.commitAll();
  repo.git({"branch", "feature"});
  // HEAD still resolves to main's commit here, yet main must not be flagged.
  repo.git({"checkout", "-q", "--detach"});
  const std::vector<BranchInfo> expected = {{"feature", false}, {"main", false}};
  EXPECT_EQ(listBranches(repo.top()), expected);
}

TEST(ListBranches, IsEmptyWithoutCommits) {
  GitFixture repo;
  repo.write("staged.txt", "x\n");
  // Staging creates no commit, so the checked-out branch has no ref to list yet.
  repo.git({"add", "staged.txt"});
  EXPECT_TRUE(listBranches(repo.top()).empty());
}

TEST(ListBranches, WorksFromAFolderInsideTheWorkingTree) {
  GitFixture repo;
  repo.write("src/a.txt", "a\n");
  repo.commitAll();
  const std::vector<BranchInfo> expected = {{"main", true}};
  EXPECT_EQ(listBranches(repo / "src"), expected);
}

}  // namespace
}  // namespace kestrelwood::repository
