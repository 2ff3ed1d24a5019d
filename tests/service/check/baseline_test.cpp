// Baselines: a check given the findings of an earlier one reports and fails
// only on the new ones, on real repositories made with git; how a baseline
// document is read; and the sentence a baseline that cannot be used ends
// the check with.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "service/check/known_findings.hpp"
#include "tests/service/check/check_test_support.hpp"
#include "tests/service/git_fixture.hpp"
#include "tests/service/security_group_samples.hpp"

namespace kestrelwood::check {
namespace {

using nlohmann::json;
using Args = std::vector<std::string>;
using kestrelwood::testing::GitFixture;
using kestrelwood::testing::kClosedSecurityGroup;
using kestrelwood::testing::kOpenCidrLine;
using kestrelwood::testing::kOpenSshSecurityGroup;
using kestrelwood::testing::readWholeFile;
using kestrelwood::testing::TempDir;
using testing::CommandResult;

CommandResult checkOffline(const Args& args) { return testing::runCommand(args, testing::offlineOnly); }

/// "main" with a closed security group; "feature" opens SSH in main.tf
/// (one high finding). `addSecondFinding` then commits lines inserted above
/// that finding and a second open group in db.tf.
struct GrowingChange {
  GrowingChange() {
    repo.write("main.tf", kClosedSecurityGroup);
    repo.commitAll("web");
    repo.git({"checkout", "-q", "-b", "feature"});
    repo.write("main.tf", kOpenSshSecurityGroup);
    repo.commitAll("open ssh");
  }
  void addSecondFinding() const {
    repo.write("main.tf", kMovedDown + kOpenSshSecurityGroup);
    repo.write("db.tf", kOpenSshSecurityGroup);
    repo.commitAll("db");
  }
  Args args(Args more) const {
    Args all = {"--repo", repo.top(), "--base", "main"};
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }
  static inline const std::string kMovedDown = "# The web tier.\n# Owned by the platform team.\n\n";
  static constexpr int kMovedLine = kOpenCidrLine + 3;
  GitFixture repo;
  TempDir files;  // baselines live outside the working tree, which the check reviews
};

TEST(CheckBaseline, OnlyTheNewFindingIsReportedAndFailsWhateverTheBaselinesFormat) {
  for (const std::string format : {"json", "sarif"}) {
    const GrowingChange change;
    const std::string baseline = change.files / ("known." + format);
    if (format == "json") {
      const CommandResult written = checkOffline(change.args({"--write-baseline", baseline}));
      ASSERT_EQ(written.status, 1) << written.err;
    } else {
      // A SARIF log kept from an earlier run's standard output.
      const CommandResult logged = checkOffline(change.args({"--format", "sarif"}));
      ASSERT_EQ(logged.status, 1) << logged.err;
      change.files.file("known.sarif", logged.out);
    }

    // The old finding alone, moved down by three lines: known, so it passes.
    change.repo.write("main.tf", GrowingChange::kMovedDown + kOpenSshSecurityGroup);
    change.repo.commitAll("comment");
    const CommandResult moved = checkOffline(change.args({"--baseline", baseline}));
    EXPECT_EQ(moved.status, 0) << format << "\n" << moved.out << moved.err;
    EXPECT_EQ(moved.out.find("main.tf:"), std::string::npos) << moved.out;
    EXPECT_TRUE(
        moved.out.ends_with("\n\n1 finding in the baseline left out.\n"
                            "0 findings: 0 high, 0 medium, 0 low. Check passed: none at or above high.\n"))
        << moved.out;

    change.addSecondFinding();
    const CommandResult text = checkOffline(change.args({"--baseline", baseline}));
    EXPECT_EQ(text.status, 1) << format << "\n" << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_NE(text.out.find("\n\ndb.tf:8: HIGH [open-ingress-admin] SSH open to the whole internet\n\n"
                            "1 finding in the baseline left out.\n"
                            "1 finding: 1 high, 0 medium, 0 low. Check failed: 1 at or above high.\n"),
              std::string::npos)
        << format << "\n"
        << text.out;
    EXPECT_EQ(text.out.find("main.tf:"), std::string::npos) << text.out;

    const CommandResult asJson = checkOffline(change.args({"--baseline", baseline, "--format", "json"}));
    EXPECT_EQ(asJson.status, 1);
    const json report = json::parse(asJson.out);
    ASSERT_EQ(report["findings"].size(), 1u) << report.dump(2);
    EXPECT_EQ(report["findings"][0]["file"], "db.tf");
    EXPECT_EQ(report["in_baseline"], 1);
    EXPECT_EQ(report["failing"], 1);

    // SARIF keeps the known finding at its new line, marked unchanged.
    const CommandResult asSarif = checkOffline(change.args({"--baseline", baseline, "--format", "sarif"}));
    EXPECT_EQ(asSarif.status, 1);
    const json log = json::parse(asSarif.out);
    std::map<std::string, std::pair<std::string, int>> states;
    for (const auto& result : log["runs"][0]["results"]) {
      const json& place = result["locations"][0]["physicalLocation"];
      states[place["artifactLocation"]["uri"]] = {result["baselineState"], place["region"]["startLine"]};
    }
    EXPECT_EQ(states, (std::map<std::string, std::pair<std::string, int>>{
                          {"db.tf", {"new", kOpenCidrLine}}, {"main.tf", {"unchanged", GrowingChange::kMovedLine}}}))
        << format;
  }
}

TEST(CheckBaseline, FingerprintsFollowAFindingThatMovedAndChangeWithItsLine) {
  const GrowingChange change;
  const json before = json::parse(checkOffline(change.args({"--format", "json"})).out);
  change.addSecondFinding();
  const json after = json::parse(checkOffline(change.args({"--format", "json"})).out);
  std::map<std::string, std::string> byFile;
  for (const auto& finding : after["findings"]) byFile[finding["file"]] = finding["fingerprint"];
  ASSERT_EQ(before["findings"].size(), 1u);
  const std::string known = before["findings"][0]["fingerprint"];
  EXPECT_EQ(known.size(), 16u);
  EXPECT_EQ(known.find_first_not_of("0123456789abcdef"), std::string::npos) << known;
  EXPECT_EQ(byFile["main.tf"], known);  // moved from line 8 to 11
  EXPECT_NE(byFile["db.tf"], known);    // the same text in another file

  // Opening the range wider is an edit of the concerned line: a new finding.
  std::string widened = kOpenSshSecurityGroup;
  widened.replace(widened.find("\"0.0.0.0/0\""), 11, "\"0.0.0.0/0\", \"::/0\"");
  change.repo.write("main.tf", widened);
  change.repo.commitAll("ipv6 too");
  const json edited = json::parse(checkOffline(change.args({"--format", "json"})).out);
  std::vector<std::string> mainFingerprints;
  for (const auto& finding : edited["findings"])
    if (finding["file"] == "main.tf") mainFingerprints.push_back(finding["fingerprint"]);
  ASSERT_EQ(mainFingerprints.size(), 1u) << edited.dump(2);
  EXPECT_NE(mainFingerprints[0], known);
}

TEST(CheckBaseline, WrittenBaselineIsTheJsonReportAndTheExitStatusStays) {
  const GrowingChange change;
  const std::string baseline = change.files / "baseline.json";
  const CommandResult written = checkOffline(change.args({"--write-baseline", baseline, "--format", "sarif"}));
  EXPECT_EQ(written.status, 1) << written.err;
  EXPECT_EQ(json::parse(written.out)["version"], "2.1.0");  // standard output keeps its format
  EXPECT_EQ(readWholeFile(baseline), checkOffline(change.args({"--format", "json"})).out);

  // An existing baseline is replaced in place: its permissions stay, no
  // temporary file is left beside it.
  ASSERT_EQ(::chmod(baseline.c_str(), 0640), 0);
  change.addSecondFinding();
  ASSERT_EQ(checkOffline(change.args({"--write-baseline=" + baseline})).status, 1);
  EXPECT_EQ(json::parse(readWholeFile(baseline))["findings"].size(), 2u);
  EXPECT_EQ(std::filesystem::status(baseline).permissions(), std::filesystem::perms::owner_read |
                                                                 std::filesystem::perms::owner_write |
                                                                 std::filesystem::perms::group_read);
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(change.files.path()), std::filesystem::directory_iterator()),
      1);
}

TEST(CheckBaseline, OneFileReadAndWrittenKeepsTheFindingsItAlreadyKnew) {
  const GrowingChange change;
  const std::string baseline = change.files / "baseline.json";
  ASSERT_EQ(checkOffline(change.args({"--write-baseline", baseline})).status, 1);
  change.addSecondFinding();
  // The old baseline decides this run; the new one holds both findings.
  const CommandResult both = checkOffline(change.args({"--baseline", baseline, "--write-baseline", baseline}));
  EXPECT_EQ(both.status, 1) << both.err;
  EXPECT_NE(both.out.find("1 finding in the baseline left out."), std::string::npos) << both.out;
  EXPECT_EQ(json::parse(readWholeFile(baseline))["findings"].size(), 2u);
  const CommandResult next = checkOffline(change.args({"--baseline", baseline}));
  EXPECT_EQ(next.status, 0) << next.out;
  EXPECT_NE(next.out.find("2 findings in the baseline left out."), std::string::npos) << next.out;
}

TEST(CheckBaseline, ABaselineThatCannotBeUsedIsStatusTwoWithASentenceNamingIt) {
  const GrowingChange change;
  const TempDir& files = change.files;
  const json known = json::parse(checkOffline(change.args({"--format", "json"})).out);
  json unprinted = known;
  unprinted["findings"][0].erase("fingerprint");
  json otherTool = json::parse(checkOffline(change.args({"--format", "sarif"})).out);
  otherTool["runs"][0]["tool"]["driver"]["name"] = "tfsec";
  json sarifUnprinted = json::parse(checkOffline(change.args({"--format", "sarif"})).out);
  sarifUnprinted["runs"][0]["results"][0].erase("partialFingerprints");

  const std::string noFingerprint =
      " has a finding without a fingerprint (written by an older check?); write it again with --write-baseline\n";
  const std::string neither = " is neither a JSON report nor a SARIF log of kestrelwood-review check\n";
  struct Case {
    Args options;
    std::string sentence;  // standard error after the prefix
  };
  const std::vector<Case> cases = {
      {{"--baseline", files / "missing.json"},
       "cannot read the baseline " + files / "missing.json" + ": No such file or directory\n"},
      {{"--baseline", files.dir("folder")}, "cannot read the baseline " + files / "folder" + ": Is a directory\n"},
      {{"--baseline", files.file("empty.json", "")},
       "the baseline " + files / "empty.json" + " is not JSON (at byte 1)\n"},
      {{"--baseline", files.file("cut.json", known.dump().substr(0, 40))},
       "the baseline " + files / "cut.json" + " is not JSON (at byte 41)\n"},
      {{"--baseline", files.file("list.json", "[1, 2]")}, "the baseline " + files / "list.json" + neither},
      {{"--baseline", files.file("object.json", R"({"findings": []})")},
       "the baseline " + files / "object.json" + neither},
      {{"--baseline", files.file("sarif1.json", R"({"version": "1.0.0", "runs": []})")},
       "the baseline " + files / "sarif1.json" + neither},
      {{"--baseline", files.file("tfsec.sarif", otherTool.dump())}, "the baseline " + files / "tfsec.sarif" + neither},
      {{"--baseline", files.file("old.json", unprinted.dump())}, "the baseline " + files / "old.json" + noFingerprint},
      {{"--baseline", files.file("old.sarif", sarifUnprinted.dump())},
       "the baseline " + files / "old.sarif" + noFingerprint},
      {{"--write-baseline", files / "no/such/folder/b.json"},
       "cannot write the baseline " + files / "no/such/folder/b.json" + ": No such file or directory\n"},
      {{"--write-baseline", files / "folder"},
       "cannot write the baseline " + files / "folder" + ": rename into place: Is a directory\n"},
  };
  for (const auto& c : cases) {
    bool reviewed = false;
    const CommandResult result = testing::runCommand(change.args(c.options), [&] {
      reviewed = true;
      return testing::offlineOnly();
    });
    const std::string context = ::testing::PrintToString(c.options);
    EXPECT_EQ(result.status, 2) << context;
    EXPECT_EQ(result.out, "") << context;
    EXPECT_EQ(result.err, "kestrelwood-review check: " + c.sentence) << context;
    // A baseline to read is read before any provider is set up.
    EXPECT_EQ(reviewed, c.options[0] == "--write-baseline") << context;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(files / "folder"), std::filesystem::directory_iterator()),
            0);
}

TEST(KnownFindings, ComeFromOurResultsAndReportsFindingsOnly) {
  const json sarif = json::parse(R"({"version": "2.1.0", "runs": [
      {"tool": {"driver": {"name": "tfsec"}}, "results": [{"ruleId": "x"}]},
      {"tool": {"driver": {"name": "kestrelwood-review"}}, "results": [
        {"partialFingerprints": {"kestrelwood/v1": "aaaa"}},
        {"partialFingerprints": {"kestrelwood/v1": "aaaa", "other/v2": "zz"}, "baselineState": "unchanged"},
        {"partialFingerprints": {"kestrelwood/v1": "bbbb"}, "baselineState": "absent"}]},
      {"tool": {"driver": {"name": "kestrelwood-review"}}}]})");
  KnownFindings fromSarif = knownFindingsOf(sarif);
  EXPECT_EQ(fromSarif.size(), 2u);
  EXPECT_TRUE(fromSarif.take("aaaa"));
  EXPECT_TRUE(fromSarif.take("aaaa"));
  EXPECT_FALSE(fromSarif.take("aaaa"));  // each known finding answers once
  EXPECT_FALSE(fromSarif.take("bbbb"));  // gone in that run

  KnownFindings fromReport =
      knownFindingsOf(json::parse(R"({"findings": [{"fingerprint": "cccc"}], "counts": {}, "in_baseline": 4})"));
  EXPECT_EQ(fromReport.size(), 1u);
  EXPECT_TRUE(fromReport.take("cccc"));
  EXPECT_EQ(knownFindingsOf(json::parse(R"({"findings": [], "counts": {}})")).size(), 0u);

  for (const char* odd : {R"({"findings": [{"fingerprint": ""}], "counts": {}})",
                          R"({"findings": [{"fingerprint": 7}], "counts": {}})", R"({"findings": [3], "counts": {}})",
                          R"({"version": "2.1.0", "runs": [{"tool": {"driver": {"name": "kestrelwood-review"}},
                                                            "results": {}}]})",
                          R"({"version": "2.1.0", "runs": []})", R"("2.1.0")", "null"})
    EXPECT_THROW(knownFindingsOf(json::parse(odd)), std::invalid_argument) << odd;
}

}  // namespace
}  // namespace kestrelwood::check
