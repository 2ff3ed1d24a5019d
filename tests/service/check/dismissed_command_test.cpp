// `kestrelwood-review dismissed` on real repositories: both places a
// dismissal is made, with where each came from; a file that cannot be read
// refused with its sentence and status 2. And `check` leaves what is
// dismissed out of its report.
#include "service/check/dismissed_command.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/core/api/review_run.hpp"
#include "service/core/dismissals/dismissal_store.hpp"
#include "service/core/history/finding_fingerprint.hpp"
#include "tests/service/check/check_test_support.hpp"
#include "tests/service/git_fixture.hpp"

namespace kestrelwood::check {
namespace {

using kestrelwood::testing::GitFixture;

// Runs the command in-process and collects its status and what it wrote to each stream, so a test
// can tell a listing on standard output from a refusal on standard error. The args are only the
// words after `dismissed`.
testing::CommandResult runDismissed(const std::vector<std::string>& args) {
  return testing::captureStreams([&](std::FILE* out, std::FILE* err) { return runDismissedCommand(args, out, err); });
}

/// "feature" (checked out) adds a script with a TODO (line 1) and a debug print (line 2).
struct ScriptRepository {
  // The order matters: main gets its only commit before `feature` is created, so app.js exists on
  // the branch alone and a review against main sees exactly its two added lines.
  ScriptRepository() {
    repo.write("README.md", "app\n");
    repo.commitAll("start");
    repo.git({"checkout", "-q", "-b", "feature"});
    repo.write("app.js", "// TODO: handle errors\nconsole.log(user);\n");
    repo.commitAll("script");
  }
  // Opens the repository afresh on each call. The store built here and the command under test
  // therefore share nothing but the file on disk.
  dismissals::DismissalStore store() const {
    return dismissals::DismissalStore(repository::GitRepository::openWorkTree(repo.top()));
  }
  GitFixture repo;
};

TEST(DismissedCommand, ListsTheClonesAndTheSharedDismissalsWithWhereEachCameFrom) {
  ScriptRepository fixture;
  // Neither dismissal file exists yet. Both headings are still printed, each with "none", and a
  // missing file is not an error.
  EXPECT_EQ(runDismissed({"--repo", fixture.repo.top()}).out,
            "Dismissed in this clone (" + fixture.repo.top() + "/.git/kestrelwood/dismissed.json):\n"
            "  none\n"
            "Dismissed in .kestrelwood.yml (shared through the branch):\n"
            "  none\n");

  auto store = fixture.store();
  store.dismiss({"0123456789abcdef", "logging wanted", "2026-05-04T03:02:01.123Z", "debug-output", "app.js", "Debug"});
  // Only the fingerprint and date are given: the empty rule and file are listed as "-" and the
  // empty reason as "(no reason given)", which keeps the columns in place.
  store.dismiss({"fedcba9876543210", "", "2026-05-04T04:00:00.000Z", "", "", ""});
  // Uncommitted: the working tree's settings are the ones listed.
  fixture.repo.write(".kestrelwood.yml", "min_severity: low\ndismissed:\n  - {fingerprint: 0a1b2c3d4e5f6071, reason: "
                                         "\"test key, revoked\"}\n");

  // Covers the `--repo=` spelling and a trailing slash at once. The expected heading is built from
  // top() without that slash, so the path must be printed without a doubled one.
  const auto result = runDismissed({"--repo=" + fixture.repo.top() + "/"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "Dismissed in this clone (" + fixture.repo.top() + "/.git/kestrelwood/dismissed.json):\n"
            "  0123456789abcdef  debug-output  app.js  2026-05-04T03:02:01.123Z  logging wanted\n"
            "  fedcba9876543210  -  -  2026-05-04T04:00:00.000Z  (no reason given)\n"
            "Dismissed in .kestrelwood.yml (shared through the branch):\n"
            "  0a1b2c3d4e5f6071  line 3  test key, revoked\n");
}

TEST(DismissedCommand, WhatCannotBeListedIsOneSentenceAndStatus2) {
  ScriptRepository corrupt;
  corrupt.repo.write(".git/kestrelwood/dismissed.json", "[1, 2");
  ScriptRepository badSettings;
  badSettings.repo.write(".kestrelwood.yml", "dismissed: yes\n");
  kestrelwood::testing::TempDir notARepository;
  const struct {
    // The words passed to the command; the empty list stands for a call with no arguments at all.
    std::vector<std::string> args;
    // A part of the expected sentence, looked up anywhere after the command's prefix, so the rest
    // of the wording is free to change.
    std::string error;
  } cases[] = {
      {{"--repo", corrupt.repo.top()},
       "The dismissed findings in " + corrupt.repo.top() + "/.git/kestrelwood/dismissed.json cannot be read: it is not JSON"},
      {{"--repo", badSettings.repo.top()}, ".kestrelwood.yml, line 1"},
      {{"--repo", notARepository.path().string()}, "not inside a git repository"},
      {{}, "--repo is required"},
      {{"--repo"}, "--repo needs a folder"},
      {{"--target", "main"}, "unknown argument \"--target\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const auto result = runDismissed(c.args);
    EXPECT_EQ(result.status, 2);
    // Nothing may reach standard output, not even the heading of a place that could be read, or a
    // script might take half a listing for a whole one.
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("kestrelwood-review dismissed: ")) << result.err;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
  }
  // Being refused must leave the damaged file byte for byte as it was.
  EXPECT_EQ(kestrelwood::testing::readWholeFile(corrupt.repo / ".git/kestrelwood/dismissed.json"), "[1, 2");
}

TEST(CheckCommand, LeavesDismissedFindingsOutOfItsReport) {
  ScriptRepository fixture;
  const api::ProviderRegistry providers(testing::offlineOnly().providers, {});
  // The review is run directly to get the changes and the finding, since a fingerprint is computed
  // from both. Base and provider match those of the `check` call below, so that both look at the
  // same findings.
  const auto run = api::runReview({fixture.repo.top(), "main", "", std::nullopt, "local"}, providers);
  // These must be ASSERTs: findings[1] is indexed next, and dismissing some other finding would
  // make the checks below meaningless.
  ASSERT_EQ(run.findings.size(), 2u);
  ASSERT_EQ(run.findings[1].ruleId, "debug-output");
  fixture.store().dismiss({history::fingerprintFinding(run.changes, run.findings[1]), "", "", "", "", ""});

  const auto result =
      testing::runCommand({"--repo", fixture.repo.top(), "--base", "main", "--provider", "local"}, testing::offlineOnly);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("app.js:1: LOW [todo-comment]"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("debug-output"), std::string::npos) << result.out;
  // Two findings were made and one is dismissed, so the count is 1 and the dismissed one is told
  // apart in its own sentence.
  EXPECT_NE(result.out.find("1 finding: 1 low. 1 dismissed finding left out."), std::string::npos) << result.out;
}

}  // namespace
}  // namespace kestrelwood::check
