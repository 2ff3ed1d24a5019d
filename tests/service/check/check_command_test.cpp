// Whole checks of real repositories made with git in a temporary folder: the
// exit status a pipeline acts on, the report on standard output, and the one
// sentence on standard error when the review cannot run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "tests/service/bad_settings_samples.hpp"
#include "tests/service/check/check_test_support.hpp"
#include "tests/service/git_fixture.hpp"
#include "tests/service/security_group_samples.hpp"

namespace kestrelwood::check {
namespace {

using nlohmann::json;
using Args = std::vector<std::string>;
using kestrelwood::testing::GitFixture;
using kestrelwood::testing::kClosedSecurityGroup;
using kestrelwood::testing::kOpenSshSecurityGroup;
using testing::CommandResult;
using testing::runCommand;

const std::string kFocusedTest = "describe('cart', () => {\n  it.only('adds an item', () => {});\n});\n";
const std::string kTodo = "Release notes\nTODO: list the fixes\n";

/// "main" with a closed security group and a README; "feature" checked out
/// on top of it, with the files of each test committed there.
struct CheckRepository {
  explicit CheckRepository(const std::vector<std::pair<std::string, std::string>>& changes) {
    repo.write("main.tf", kClosedSecurityGroup);
    repo.write("README.md", "# web\n");
    repo.commitAll("web");
    repo.git({"checkout", "-q", "-b", "feature"});
    for (const auto& [file, text] : changes) repo.write(file, text);
    repo.commitAll("change");
  }
  Args args(Args more) const {
    Args all = {"--repo", repo.top(), "--base", "main"};
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }
  GitFixture repo;
};

CommandResult checkOffline(const Args& args) { return runCommand(args, testing::offlineOnly); }

TEST(CheckCommand, ExitStatusFollowsTheWorstFindingAgainstFailOn) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> changes;
    Args options;
    int status;
    std::string countLine;
  };
  const std::vector<Case> cases = {
      {"clean change",
       {{"README.md", "# web\n\nServes the site.\n"}},
       {},
       0,
       "0 findings: 0 high, 0 medium, 0 low. Check passed: none at or above high."},
      {"open ingress, default fail-on", {{"main.tf", kOpenSshSecurityGroup}}, {}, 1, "Check failed: 1 at or above high."},
      {"focused test, default fail-on",
       {{"cart.test.js", kFocusedTest}},
       {},
       0,
       "1 finding: 0 high, 1 medium, 0 low. Check passed: none at or above high."},
      {"focused test, fail-on medium",
       {{"cart.test.js", kFocusedTest}},
       {"--fail-on", "medium"},
       1,
       "Check failed: 1 at or above medium."},
      {"focused test, fail-on low",
       {{"cart.test.js", kFocusedTest}},
       {"--fail-on=low"},
       1,
       "Check failed: 1 at or above low."},
      {"todo, fail-on medium",
       {{"NOTES.txt", kTodo}},
       {"--fail-on", "medium"},
       0,
       "1 finding: 0 high, 0 medium, 1 low. Check passed: none at or above medium."},
      {"todo, fail-on low", {{"NOTES.txt", kTodo}}, {"--fail-on", "low"}, 1, "Check failed: 1 at or above low."},
  };
  for (const auto& c : cases) {
    const CheckRepository fixture(c.changes);
    const CommandResult result = checkOffline(fixture.args(c.options));
    EXPECT_EQ(result.status, c.status) << c.name << "\n" << result.out << result.err;
    EXPECT_EQ(result.err, "") << c.name;
    EXPECT_TRUE(result.out.ends_with(c.countLine + "\n")) << c.name << "\n" << result.out;
  }
}

TEST(CheckCommand, TextReportStartsWithTheSummaryAndNamesEachFinding) {
  const CheckRepository fixture({{"main.tf", kOpenSshSecurityGroup}, {"NOTES.txt", kTodo}});
  const CommandResult result = checkOffline(fixture.args({"--format", "text"}));
  ASSERT_EQ(result.status, 1) << result.err;
  EXPECT_TRUE(result.out.starts_with("Reviewed 2 files (+9 −0 lines) of feature since its merge base with main"))
      << result.out;
  EXPECT_NE(result.out.find("terraform template (detected from the changed files)"), std::string::npos) << result.out;
  // In the review's order: by file, then line.
  EXPECT_NE(result.out.find("\n\nNOTES.txt:2: LOW [todo-comment] Unfinished work marked in the change\n"
                            "main.tf:8: HIGH [open-ingress-admin] SSH open to the whole internet\n\n"
                            "2 findings: 1 high, 0 medium, 1 low. Check failed: 1 at or above high.\n"),
            std::string::npos)
      << result.out;
}

TEST(CheckCommand, JsonReportOfARealReview) {
  const CheckRepository fixture({{"main.tf", kOpenSshSecurityGroup}});
  fixture.repo.git({"checkout", "-q", "main"});
  // The target named while another branch is checked out, and the folder
  // given as one inside the working tree.
  std::filesystem::create_directories(fixture.repo.path() / "docs");
  const CommandResult result = checkOffline({"--repo", fixture.repo / "docs", "--base=main", "--target=feature",
                                             "--format=json", "--template", "terraform", "--fail-on", "low"});
  ASSERT_EQ(result.status, 1) << result.err;
  const json report = json::parse(result.out);
  EXPECT_EQ(report["provider"], "local");
  EXPECT_EQ(report["repository"], fixture.repo.top());
  EXPECT_NE(report["summary"].get<std::string>().find("Kestrelwood rules (offline)"), std::string::npos);
  EXPECT_EQ(report["fail_on"], "low");
  EXPECT_EQ(report["passed"], false);
  EXPECT_EQ(report["exit_status"], 1);
  EXPECT_EQ(report["counts"]["total"], report["findings"].size());

  const json* open = nullptr;
  for (const auto& finding : report["findings"])
    if (finding["file"] == "main.tf" && finding["line"] == 8) open = &finding;
  ASSERT_NE(open, nullptr) << report.dump(2);
  EXPECT_EQ((*open)["severity"], "high");
  EXPECT_EQ((*open)["category"], "security");
  EXPECT_FALSE((*open)["rule_id"].get<std::string>().empty());
  EXPECT_FALSE((*open)["title"].get<std::string>().empty());
  EXPECT_TRUE((*open)["message"].get<std::string>().starts_with("**" + (*open)["title"].get<std::string>()));
  EXPECT_EQ(report["counts"]["high"], 1);
  // A pipeline's check keeps no review history (the state folder is the test run's own).
  EXPECT_FALSE(std::filesystem::exists(std::string(std::getenv("XDG_STATE_HOME")) + "/kestrelwood"));
}

TEST(CheckCommand, ReviewsThatCannotRunEndWithStatusTwoAndOneSentence) {
  const CheckRepository fixture({{"main.tf", kOpenSshSecurityGroup}});
  const kestrelwood::testing::TempDir notARepository;
  const auto flaky = [](bool available) {
    return [available] {
      CheckProviders made;
      auto provider = std::make_unique<testing::FailingProvider>();
      provider->available_ = available;
      made.providers.push_back(std::move(provider));
      made.providers.push_back(rules::makeLocalProvider());
      return made;
    };
  };
  struct Case {
    std::string name;
    Args args;
    ProviderFactory providers;
    std::string sentence;  // the start of standard error, after the prefix
  };
  const std::vector<Case> cases = {
      {"unknown base",
       {"--repo", fixture.repo.top(), "--base", "develop"},
       testing::offlineOnly,
       "This repository has no branch named \"develop\"."},
      {"unknown target", fixture.args({"--target", "nope"}), testing::offlineOnly,
       "This repository has no branch named \"nope\" to review."},
      {"not a repository",
       {"--repo", notARepository.path().string(), "--base", "main"},
       testing::offlineOnly,
       "The folder is not inside a git repository: " + notARepository.path().string() + "\n"},
      {"unknown provider", fixture.args({"--provider", "claude"}), testing::offlineOnly,
       "Unknown provider \"claude\". Choose one of: auto, local."},
      {"provider failure", fixture.args({}), flaky(true),
       "The model did not answer within 270 seconds. Its last output: thinking...\n"},
      {"provider failure, asked by name", fixture.args({"--provider=flaky"}), flaky(true),
       "The model did not answer within 270 seconds. Its last output: thinking...\n"},
      {"provider not available", fixture.args({"--provider", "flaky"}), flaky(false),
       "flaky is not available: Flaky model."},
      {"no provider at all", fixture.args({}), [] { return CheckProviders{}; }, "No review provider is available.\n"},
      {"providers cannot be built", fixture.args({}),
       []() -> CheckProviders { throw std::runtime_error("review.json is not JSON"); },
       "cannot set up the review providers: review.json is not JSON\n"},
  };
  for (const auto& c : cases) {
    const CommandResult result = runCommand(c.args, c.providers);
    EXPECT_EQ(result.status, 2) << c.name << "\n" << result.out;
    EXPECT_EQ(result.out, "") << c.name;
    EXPECT_TRUE(result.err.starts_with("kestrelwood-review check: " + c.sentence)) << c.name << "\n" << result.err;
    EXPECT_TRUE(result.err.ends_with("\n")) << c.name;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << c.name << "\n" << result.err;
  }
}

TEST(CheckCommand, TheRepositorysSettingsDecideWhatIsReportedAndABadFileIsStatusTwo) {
  // The focused test alone would fail the check at medium.
  const CheckRepository quiet({{"cart.test.js", kFocusedTest},
                               {".kestrelwood.yml", "rules:\n  severity:\n    focused-test: low\n"}});
  const CommandResult passed = checkOffline(quiet.args({"--fail-on", "medium", "--format", "text"}));
  EXPECT_EQ(passed.status, 0) << passed.out << passed.err;
  EXPECT_NE(passed.out.find("cart.test.js:2: LOW [focused-test]"), std::string::npos) << passed.out;

  for (const auto& sample : kestrelwood::testing::badSettingsSamples()) {
    const CheckRepository fixture({{"cart.test.js", kFocusedTest}, {".kestrelwood.yml", sample.text}});
    const CommandResult result = checkOffline(fixture.args({}));
    EXPECT_EQ(result.status, 2) << sample.name << "\n" << result.out;
    EXPECT_EQ(result.out, "") << sample.name;
    EXPECT_EQ(result.err, "kestrelwood-review check: " + sample.sentence + "\n") << sample.name;
  }
}

TEST(CheckCommand, ABranchWithoutChangesPassesWithTheReason) {
  GitFixture repo;
  repo.write("main.tf", kClosedSecurityGroup);
  repo.commitAll("web");
  repo.git({"branch", "release"});
  const CommandResult result =
      checkOffline({"--repo", repo.top(), "--base", "main", "--target", "release", "--format", "json"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.err, "");
  const json report = json::parse(result.out);
  EXPECT_NE(report["summary"].get<std::string>().find("nothing to review"), std::string::npos) << result.out;
  EXPECT_TRUE(report["findings"].empty());
}

TEST(CheckCommand, AReportThatCannotBeWrittenIsStatusTwo) {
  const CheckRepository fixture(
      std::vector<std::pair<std::string, std::string>>{{"README.md", "# web\n\nServes the site.\n"}});
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::FILE* err = std::tmpfile();
  // A clean check would pass: a pipeline must not read a lost report as a pass.
  const int status = runCheckCommand(fixture.args({"--format", "sarif"}), testing::offlineOnly, full, err);
  std::fclose(full);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(testing::readAll(err), "kestrelwood-review check: cannot write the report: No space left on device\n");
}

TEST(CheckCommand, AutoTakesTheFirstAvailableProviderInTheAutoOrder) {
  const CheckRepository fixture({{"main.tf", kOpenSshSecurityGroup}});
  const auto providers = [](std::vector<std::string> order) {
    return [order] {
      CheckProviders made;
      made.providers.push_back(std::make_unique<testing::FailingProvider>());
      made.providers.push_back(rules::makeLocalProvider());
      made.autoOrder = order;
      return made;
    };
  };
  const CommandResult local = runCommand(fixture.args({"--format", "json"}), providers({"local", "flaky"}));
  ASSERT_EQ(local.status, 1) << local.err;
  EXPECT_EQ(json::parse(local.out)["provider"], "local");
  EXPECT_EQ(runCommand(fixture.args({}), providers({"flaky", "local"})).status, 2);
}

}  // namespace
}  // namespace kestrelwood::check
