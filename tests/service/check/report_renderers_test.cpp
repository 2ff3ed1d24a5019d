// The three reports as pure functions of a check's outcome: the pass/fail
// decision, the text lines, the JSON fields, and what a code-scanning tool
// reads from the SARIF log (rule, level, location, message).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "service/check/check_report.hpp"
#include "service/check/json_report.hpp"
#include "service/check/report_output.hpp"
#include "service/check/sarif_log.hpp"
#include "service/check/text_report.hpp"
#include "service/check/uri_reference.hpp"

namespace kestrelwood::check {
namespace {

using nlohmann::json;
using review::Severity;

/// A finding whose fingerprint is made of its rule, file and line: enough
/// to tell the findings of one test apart.
CheckFinding finding(std::string severity, std::string file, int line, std::string ruleId, std::string title,
                     std::string category = "security") {
  std::string fingerprint = ruleId + "@" + file + ":" + std::to_string(line);
  std::string message = "**" + title + " (" + ruleId +
                        ")**\n\nThe group lets `0.0.0.0/0` in.\n\n"
                        "Recommendation: Narrow the range.\n\n```hcl\ncidr_blocks = [\"10.0.0.0/8\"]\n```";
  return {{std::move(severity), std::move(category), std::move(file), line, std::move(message), std::move(ruleId),
           std::move(title), "The group lets `0.0.0.0/0` in.", "Narrow the range."},
          std::move(fingerprint)};
}

CheckReport reportOf(std::vector<CheckFinding> findings, Severity failOn = Severity::High,
                     std::string workTree = "/work/repo", const KnownFindings* baseline = nullptr) {
  return makeCheckReport(
      {"Reviewed 2 files of feature since its merge base with main.", std::move(findings), "local", std::move(workTree)},
      failOn, baseline);
}

TEST(CheckReport, CountsBySeverityAndFailsAtOrAboveTheThreshold) {
  struct Case {
    std::vector<std::string> severities;
    Severity failOn;
    int failing;
  };
  const std::vector<Case> cases = {
      {{}, Severity::Low, 0},
      {{"low", "low"}, Severity::High, 0},
      {{"low", "low"}, Severity::Medium, 0},
      {{"low", "low"}, Severity::Low, 2},
      {{"medium"}, Severity::High, 0},
      {{"medium"}, Severity::Medium, 1},
      {{"high", "medium", "low"}, Severity::High, 1},
      {{"high", "medium", "low"}, Severity::Medium, 2},
      {{"high", "medium", "low"}, Severity::Low, 3},
  };
  for (const auto& c : cases) {
    std::vector<CheckFinding> findings;
    for (const auto& severity : c.severities) findings.push_back(finding(severity, "a.tf", 1, "R", "T"));
    const CheckReport report = reportOf(findings, c.failOn);
    const std::string context =
        ::testing::PrintToString(c.severities) + " at " + std::string(review::severityWord(c.failOn));
    EXPECT_EQ(report.atOrAboveFailOn, c.failing) << context;
    EXPECT_EQ(report.exitStatus(), c.failing > 0 ? 1 : 0) << context;
    EXPECT_EQ(report.counts.total(), static_cast<int>(c.severities.size())) << context;
  }
  const CheckReport mixed =
      reportOf({finding("high", "a", 1, "R", "T"), finding("low", "a", 2, "R", "T"), finding("low", "a", 3, "R", "T")});
  EXPECT_EQ(mixed.counts.high, 1);
  EXPECT_EQ(mixed.counts.medium, 0);
  EXPECT_EQ(mixed.counts.low, 2);
}

TEST(TextReport, SummaryThenOneLinePerFindingThenTheCount) {
  auto noLine = finding("medium", "docs/read me.md", 0, "large-added-file", "Very large added file", "maintainability");
  auto noFile = finding("low", "", 0, "", "Change touches many areas", "maintainability");
  // A provider's title with a terminal escape and a line break must not
  // colour the log or forge a line of its own.
  auto hostile = finding("low", "x.txt", 3, "claude/style", "Bad\x1b[31m\nmain.tf:1: HIGH [fake] title", "style");
  const CheckReport report = reportOf(
      {finding("high", "main.tf", 8, "AWS-0107", "Security group open to the internet"), noLine, noFile, hostile});
  EXPECT_EQ(renderTextReport(report),
            "Reviewed 2 files of feature since its merge base with main.\n"
            "\n"
            "main.tf:8: HIGH [AWS-0107] Security group open to the internet\n"
            "docs/read me.md: MEDIUM [large-added-file] Very large added file\n"
            "(repository): LOW Change touches many areas\n"
            "x.txt:3: LOW [claude/style] Bad?[31m?main.tf:1: HIGH [fake] title\n"
            "\n"
            "4 findings: 1 high, 1 medium, 2 low. Check failed: 1 at or above high.\n");

  EXPECT_EQ(renderTextReport(reportOf({}, Severity::Low)),
            "Reviewed 2 files of feature since its merge base with main.\n"
            "\n"
            "0 findings: 0 high, 0 medium, 0 low. Check passed: none at or above low.\n");
  EXPECT_EQ(renderTextReport(reportOf({noLine})).substr(renderTextReport(reportOf({noLine})).rfind("1 finding")),
            "1 finding: 0 high, 1 medium, 0 low. Check passed: none at or above high.\n");
}

TEST(JsonReport, CarriesTheFindingsCountsAndTheDecision) {
  const auto open = finding("high", "main.tf", 8, "AWS-0107", "Security group open to the internet");
  const json report =
      renderJsonReport(reportOf({open, finding("low", "", 0, "", "Whole change", "style")}, Severity::Medium));
  EXPECT_EQ(report["summary"], "Reviewed 2 files of feature since its merge base with main.");
  EXPECT_EQ(report["provider"], "local");
  EXPECT_EQ(report["repository"], "/work/repo");
  ASSERT_EQ(report["findings"].size(), 2u);
  EXPECT_EQ(report["findings"][0], (json{{"file", "main.tf"},
                                         {"line", 8},
                                         {"severity", "high"},
                                         {"category", "security"},
                                         {"rule_id", "AWS-0107"},
                                         {"title", "Security group open to the internet"},
                                         {"message", open.message},
                                         {"fingerprint", "AWS-0107@main.tf:8"}}));
  EXPECT_TRUE(report["findings"][1]["file"].is_null());
  EXPECT_TRUE(report["findings"][1]["line"].is_null());
  EXPECT_EQ(report["counts"], (json{{"high", 1}, {"medium", 0}, {"low", 1}, {"total", 2}}));
  EXPECT_EQ(report["fail_on"], "medium");
  EXPECT_EQ(report["failing"], 1);
  EXPECT_EQ(report["passed"], false);
  EXPECT_EQ(report["exit_status"], 1);

  const json clean = renderJsonReport(reportOf({}));
  EXPECT_EQ(clean["findings"], json::array());
  EXPECT_EQ(clean["passed"], true);
  EXPECT_EQ(clean["exit_status"], 0);
}

TEST(SarifLog, PathsBecomePercentEncodedRelativeReferences) {
  const std::vector<std::pair<std::string, std::string>> paths = {
      {"main.tf", "main.tf"},
      {"infra/modules/vpc/main.tf", "infra/modules/vpc/main.tf"},
      {"docs/read me.md", "docs/read%20me.md"},
      {"a:b/c.txt", "a%3Ab/c.txt"},  // not a scheme
      {"100%#?.txt", "100%25%23%3F.txt"},
      {"über.yml", "%C3%BCber.yml"},
      {"a~b_c-d.e", "a~b_c-d.e"},
  };
  for (const auto& [path, uri] : paths) EXPECT_EQ(percentEncodePath(path), uri) << path;
  EXPECT_EQ(folderFileUri("/tmp/my repo"), "file:///tmp/my%20repo/");
  EXPECT_EQ(folderFileUri("/"), "file:///");
}

TEST(SarifLog, OneRunWithDeduplicatedRulesAndResultsCodeScanningReads) {
  std::vector<CheckFinding> findings = {
      finding("high", "main.tf", 8, "AWS-0107", "Security group open to the internet"),
      finding("medium", "app.test.js", 3, "focused-test", "Test run focused on a few cases", "testing"),
      finding("low", "notes/to do.txt", 1, "todo-comment", "Unfinished work", "maintainability"),
      finding("high", "modules/db.tf", 4, "AWS-0107", "Security group open to the internet"),
      finding("low", "", 0, "", "The change mixes two concerns", "maintainability"),
      finding("medium", "README.md", 0, "claude/docs", "Stale section", "docs"),
  };
  const json log = renderSarifLog(reportOf(findings, Severity::High, "/work/my repo"));
  EXPECT_EQ(log["$schema"], "https://json.schemastore.org/sarif-2.1.0.json");
  EXPECT_EQ(log["version"], "2.1.0");
  ASSERT_EQ(log["runs"].size(), 1u);
  const json& run = log["runs"][0];
  EXPECT_EQ(run["tool"]["driver"]["name"], "kestrelwood-review");
  EXPECT_EQ(run["tool"]["driver"]["version"], KESTRELWOOD_VERSION);
  EXPECT_EQ(run["originalUriBaseIds"], (json{{"%SRCROOT%", {{"uri", "file:///work/my%20repo/"}}}}));
  EXPECT_EQ(run["invocations"], json::parse(R"([{"executionSuccessful": true}])"));

  // One rule per id, in order of first use; the unnamed finding falls under its category.
  const json& rules = run["tool"]["driver"]["rules"];
  std::vector<std::string> ids;
  for (const auto& rule : rules) ids.push_back(rule["id"]);
  EXPECT_EQ(ids,
            (std::vector<std::string>{"AWS-0107", "focused-test", "todo-comment", "maintainability", "claude/docs"}));
  EXPECT_EQ(rules[0]["shortDescription"]["text"], "Security group open to the internet");
  EXPECT_EQ(rules[0]["defaultConfiguration"]["level"], "error");
  EXPECT_EQ(rules[0]["properties"]["tags"], json::array({"security"}));
  EXPECT_EQ(rules[0]["properties"]["security-severity"], "8.0");
  EXPECT_FALSE(rules[1]["properties"].contains("security-severity"));

  struct Expected {
    std::string ruleId;
    int ruleIndex;
    std::string level;
    std::string uri;  // empty: no location
    int startLine;    // 0: no region
  };
  const std::vector<Expected> expected = {
      {"AWS-0107", 0, "error", "main.tf", 8},
      {"focused-test", 1, "warning", "app.test.js", 3},
      {"todo-comment", 2, "note", "notes/to%20do.txt", 1},
      {"AWS-0107", 0, "error", "modules/db.tf", 4},
      {"maintainability", 3, "note", "", 0},
      {"claude/docs", 4, "warning", "README.md", 0},
  };
  const json& results = run["results"];
  ASSERT_EQ(results.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const json& result = results[i];
    const Expected& want = expected[i];
    EXPECT_EQ(result["ruleId"], want.ruleId) << i;
    EXPECT_EQ(result["ruleIndex"], want.ruleIndex) << i;
    EXPECT_EQ(rules[want.ruleIndex]["id"], want.ruleId) << i;
    EXPECT_EQ(result["level"], want.level) << i;
    if (want.uri.empty()) {
      EXPECT_FALSE(result.contains("locations")) << result.dump();
      continue;
    }
    ASSERT_EQ(result["locations"].size(), 1u) << i;
    const json& physical = result["locations"][0]["physicalLocation"];
    EXPECT_EQ(physical["artifactLocation"], (json{{"uri", want.uri}, {"uriBaseId", "%SRCROOT%"}})) << i;
    if (want.startLine == 0)
      EXPECT_FALSE(physical.contains("region")) << i;
    else
      EXPECT_EQ(physical["region"], (json{{"startLine", want.startLine}})) << i;
  }

  // Plain text for tools that print it; the page's markdown beside it.
  EXPECT_EQ(
      results[0]["message"]["text"],
      "Security group open to the internet\n\nThe group lets `0.0.0.0/0` in.\n\nRecommendation: Narrow the range.");
  EXPECT_EQ(results[0]["message"]["markdown"], findings[0].message);
}

TEST(SarifLog, TitlesThatDifferUnderOneRuleGiveItAGenericDescription) {
  const json log = renderSarifLog(reportOf({finding("low", "a.py", 1, "claude/style", "Long function", "style"),
                                            finding("high", "b.py", 2, "claude/style", "Shadowed name", "style")}));
  const json& rule = log["runs"][0]["tool"]["driver"]["rules"][0];
  EXPECT_EQ(rule["shortDescription"]["text"], "Findings of claude/style");
  EXPECT_EQ(rule["defaultConfiguration"]["level"], "error");  // its worst finding
}

TEST(Baseline, KnownFindingsAreLeftOutOfTheTextAndJsonAndMarkedUnchangedInSarif) {
  // Two findings share a fingerprint (the same line text twice in a file):
  // the baseline knew one, so the second copy is new.
  auto first = finding("high", "main.tf", 8, "AWS-0107", "Open");
  auto copy = first;
  copy.line = 20;
  const std::vector<CheckFinding> findings = {first, finding("low", "NOTES.txt", 2, "todo-comment", "Todo"), copy,
                                              finding("medium", "app.test.js", 3, "focused-test", "Focused")};
  KnownFindings baseline;
  for (const char* known : {"AWS-0107@main.tf:8", "todo-comment@NOTES.txt:2", "gone@old.tf:1"}) baseline.add(known);
  const CheckReport report = reportOf(findings, Severity::Medium, "/work/repo", &baseline);

  EXPECT_EQ(report.inBaseline, 2);
  EXPECT_EQ(report.counts.total(), 2);
  EXPECT_EQ(report.atOrAboveFailOn, 2);
  EXPECT_EQ(renderTextReport(report),
            "Reviewed 2 files of feature since its merge base with main.\n"
            "\n"
            "main.tf:20: HIGH [AWS-0107] Open\n"
            "app.test.js:3: MEDIUM [focused-test] Focused\n"
            "\n"
            "2 findings in the baseline left out.\n"
            "2 findings: 1 high, 1 medium, 0 low. Check failed: 2 at or above medium.\n");

  const json document = renderJsonReport(report);
  EXPECT_EQ(document["in_baseline"], 2);
  ASSERT_EQ(document["findings"].size(), 2u);
  EXPECT_EQ(document["findings"][0]["line"], 20);
  EXPECT_EQ(document["findings"][1]["fingerprint"], "focused-test@app.test.js:3");
  EXPECT_EQ(document["counts"]["total"], 2);
  EXPECT_FALSE(renderJsonReport(reportOf(findings)).contains("in_baseline"));

  const json log = renderSarifLog(report);
  const json& results = log["runs"][0]["results"];
  ASSERT_EQ(results.size(), 4u);
  std::vector<std::string> states;
  for (const auto& result : results) states.push_back(result["baselineState"]);
  EXPECT_EQ(states, (std::vector<std::string>{"unchanged", "unchanged", "new", "new"}));
  EXPECT_EQ(results[2]["partialFingerprints"], (json{{"kestrelwood/v1", "AWS-0107@main.tf:8"}}));
  // Without a baseline no result claims to have been compared with one.
  const json uncompared = renderSarifLog(reportOf(findings));
  ASSERT_EQ(uncompared["runs"][0]["results"].size(), 4u);
  for (const auto& result : uncompared["runs"][0]["results"]) {
    EXPECT_FALSE(result.contains("baselineState"));
    EXPECT_TRUE(result["partialFingerprints"].contains("kestrelwood/v1"));
  }

  // A baseline that knows every finding passes, and says so.
  KnownFindings all;
  for (const auto& known : findings) all.add(known.fingerprint);
  EXPECT_TRUE(renderTextReport(reportOf(findings, Severity::Low, "/work/repo", &all))
                  .ends_with("\n\n4 findings in the baseline left out.\n"
                             "0 findings: 0 high, 0 medium, 0 low. Check passed: none at or above low.\n"));
}

TEST(ReportOutput, BytesThatAreNotUtf8DoNotStopAJsonOrSarifReport) {
  const CheckReport report = reportOf({finding("high", "caf\xe9.tf", 2, "AWS-0107", "Open \xff group")});
  for (const ReportFormat format : {ReportFormat::Json, ReportFormat::Sarif}) {
    const std::string text = renderReport(report, format);
    ASSERT_TRUE(text.ends_with("}\n"));
    const json parsed = json::parse(text);
    EXPECT_NE(parsed.dump().find("\xef\xbf\xbd"), std::string::npos);  // U+FFFD in place of the bad byte
  }
  EXPECT_NE(renderReport(report, ReportFormat::Text).find("caf\xe9.tf:2: HIGH"), std::string::npos);
}

}  // namespace
}  // namespace kestrelwood::check
