// `kestrelwood-review config` on real repositories: the settings of the
// reviewed version (the target's last commit, or the working tree when it is
// checked out) and never another branch's, where each came from, and a bad
// file refused with its sentence and status 2.
#include "service/check/config_command.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/service/check/check_test_support.hpp"
#include "tests/service/git_fixture.hpp"

namespace kestrelwood::check {
namespace {

using kestrelwood::testing::GitFixture;

// The counterpart of runCommand for the config subcommand, which takes no provider factory because
// it reviews nothing.
testing::CommandResult runConfig(const std::vector<std::string>& args) {
  return testing::captureStreams([&](std::FILE* out, std::FILE* err) { return runConfigCommand(args, out, err); });
}

/// main: min_severity high; feature: its own settings and guidelines; the
/// working tree (main checked out) changes main's file without committing.
class ConfigCommand : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture object for each test, so each starts from its own repository.
  // The three versions of the settings file differ in min_severity (high, medium, low), so the
  // value printed tells which version was read.
  void SetUp() override {
    repo.write(".kestrelwood.yml", "min_severity: high\n");
    repo.commitAll("base");
    repo.git({"checkout", "-q", "-b", "feature"});
    // The expected report quotes line numbers of this text, so adding or removing a line here
    // shifts them. The pattern starting with "!" is quoted because YAML would otherwise read it as
    // a tag.
    repo.write(".kestrelwood.yml",
               "ignore:\n"
               "  - docs/**\n"
               "  - '!docs/api.md'\n"
               "min_severity: medium\n"
               "rules:\n"
               "  severity: {debug-output: high}\n"
               "instructions: |\n"
               "  Prefer small functions.\n"
               "  Name things plainly.\n"
               "custom_rules:\n"
               "  - {id: no-http, title: Plain HTTP, pattern: 'http://(\\S+)', paths: ['*.ts'], fix: 'https://\\1'}\n");
    // Exists on feature alone, which is why a report on main finds no guidelines.
    repo.write("AGENTS.md", "# Agents\n## Review guidelines\nBe brief.\n");
    repo.commitAll("feature settings");
    // Has to come before the next write: it brings back main's committed file, and the edit that
    // follows is then an uncommitted change on main.
    repo.git({"checkout", "-q", "main"});
    repo.write(".kestrelwood.yml", "min_severity: low\ndismissed:\n  - {fingerprint: 0a1b2c3d4e5f6071, reason: known}\n");
  }
  GitFixture repo;
};

TEST_F(ConfigCommand, TheTargetBranchsCommittedSettingsWithWhereEachCameFrom) {
  const auto result = runConfig({"--repo", repo.top(), "--target", "feature"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "Settings for a review of \"feature\" (read from its last commit):\n"
            "ignore (.kestrelwood.yml, line 1):\n"
            "  docs/**\n"
            "  !docs/api.md\n"
            "min_severity: medium (.kestrelwood.yml, line 4)\n"
            "rules.disable: none (default)\n"
            "rules.severity (.kestrelwood.yml, line 6):\n"
            "  debug-output: high (line 6)\n"
            "instructions (.kestrelwood.yml, line 7):\n"
            "  Prefer small functions.\n"
            "  Name things plainly.\n"
            "path_instructions: none (default)\n"
            "custom_rules (.kestrelwood.yml, line 10):\n"
            "  no-http (line 11): Plain HTTP; medium; pattern http://(\\S+); paths *.ts; fix https://\\1\n"
            "dismissed: none (default)\n"
            "review guidelines:\n"
            "  AGENTS.md: its \"Review guidelines\" section\n");
  EXPECT_EQ(result.err, "");
}

TEST_F(ConfigCommand, TheCheckedOutBranchsWorkingTreeWhenNoTargetIsGiven) {
  // The second form adds "/." to the folder and names the checked-out branch as target; both must
  // give the same report as leaving the target out.
  for (const auto& args : {std::vector<std::string>{"--repo", repo.top()},
                           std::vector<std::string>{"--repo=" + repo.top() + "/.", "--target=main"}}) {
    const auto result = runConfig(args);
    ASSERT_EQ(result.status, 0) << result.err;
    // The value low comes from the uncommitted edit; reading main's last commit would print high
    // and no dismissed entry.
    EXPECT_EQ(result.out,
              "Settings for a review of \"main\" (read from its working tree, checked out):\n"
              "ignore: none (default)\n"
              "min_severity: low (.kestrelwood.yml, line 1)\n"
              "rules.disable: none (default)\n"
              "rules.severity: none (default)\n"
              "instructions: none (default)\n"
              "path_instructions: none (default)\n"
              "custom_rules: none (default)\n"
              "dismissed (.kestrelwood.yml, line 2):\n"
              "  0a1b2c3d4e5f6071 (line 3): known\n"
              "review guidelines: none (no \"Review guidelines\" section in AGENTS.md, no REVIEW.md)\n");
  }
}

TEST_F(ConfigCommand, ABadFileOrRequestIsOneSentenceAndStatus2) {
  // Git carries the uncommitted edit over to the new branch, where the next write replaces it.
  // After the commit and the return to main, the working tree holds main's committed settings
  // again, without the edit from SetUp.
  repo.git({"checkout", "-q", "-b", "broken"});
  repo.write(".kestrelwood.yml", "min_severity: low\ncustom_rules:\n  - {id: x, title: t, pattern: 'a(b'}\n");
  repo.commitAll("broken settings");
  repo.git({"checkout", "-q", "main"});

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The pattern a(b leaves its group open, so the file is refused with the line of the rule. The
  // last row lacks --repo as well, but the unknown argument is reported first; --base belongs to
  // the check command, not to this one.
  const std::vector<Case> cases = {
      {{"--repo", repo.top(), "--target", "broken"},
       "kestrelwood-review config: .kestrelwood.yml, line 3: the pattern of the custom rule \"x\" is not a regular "
       "expression RE2 accepts (missing ): a(b).\n"},
      {{"--repo", repo.top(), "--target", "nowhere"},
       "kestrelwood-review config: This repository has no branch named \"nowhere\" to review. Choose a target branch "
       "from the list.\n"},
      {{"--target", "main"}, "kestrelwood-review config: --repo is required: the folder of the repository\n"},
      {{"--repo"}, "kestrelwood-review config: --repo needs a folder\n"},
      {{"--base", "main"}, "kestrelwood-review config: unknown argument \"--base\" (try --help)\n"},
  };
  for (const auto& c : cases) {
    const auto result = runConfig(c.args);
    EXPECT_EQ(result.status, 2) << c.err;
    // An exact match, including the final newline, so nothing may be printed before or after the
    // sentence.
    EXPECT_EQ(result.err, c.err);
    // A refused file must not leave part of the settings on standard output.
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace kestrelwood::check
