// `kestrelwood-review rules`: the catalogue as a user reads it and as a
// script reads it, and the SARIF rules drawn from the same rows.
#include "service/check/rules_command.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "service/check/sarif_log.hpp"
#include "service/core/rules/rule_catalogue.hpp"
#include "tests/service/check/check_test_support.hpp"

namespace kestrelwood::check {
namespace {

using nlohmann::json;

testing::CommandResult runRules(const std::vector<std::string>& args) {
  return testing::captureStreams([&](std::FILE* out, std::FILE* err) { return runRulesCommand(args, out, err); });
}

TEST(RulesCommand, JsonListsEveryRowOfTheCatalogue) {
  const auto result = runRules({"--format", "json"});
  ASSERT_EQ(result.status, 0) << result.err;
  const json rows = json::parse(result.out);
  ASSERT_EQ(rows.size(), rules::ruleCatalogue().size());
  for (const auto& row : rows) {
    const auto* rule = rules::findRule(row.at("id").get<std::string>());
    ASSERT_NE(rule, nullptr) << row.dump();
    EXPECT_EQ(row.at("title"), std::string(rule->title));
    EXPECT_EQ(row.at("explanation"), std::string(rule->explanation));
    EXPECT_EQ(row.at("recommendation"), std::string(rule->recommendation));
    EXPECT_TRUE(row.at("templates").is_array());
    EXPECT_TRUE(row.at("known_as").is_object());
  }
  const auto ssh = std::find_if(rows.begin(), rows.end(), [](const json& r) { return r["id"] == "open-ingress-admin"; });
  ASSERT_NE(ssh, rows.end());
  EXPECT_EQ((*ssh)["severity"], "high");
  EXPECT_EQ((*ssh)["family"], "terraform");
  EXPECT_EQ((*ssh)["templates"], json::array({"terraform"}));
  EXPECT_NE((*ssh)["known_as"]["avd"].dump().find("AWS-0107"), std::string::npos);
}

TEST(RulesCommand, TextNamesEachRuleWithWhatOtherScannersCallIt) {
  const auto result = runRules({});
  ASSERT_EQ(result.status, 0);
  for (const auto& rule : rules::ruleCatalogue())
    EXPECT_NE(("\n" + result.out).find("\n" + std::string(rule.id) + "\n"), std::string::npos) << rule.id;
  EXPECT_NE(result.out.find("  ansible_lint: risky-octal\n"), std::string::npos);
  EXPECT_NE(result.out.find("  gitleaks: aws-access-token\n"), std::string::npos);
}

TEST(RulesCommand, BadArgumentsEndWithStatusTwoAndASentence) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"--format", "yaml"}, {"--verbose"}}) {
    const auto result = runRules(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.out.empty());
    EXPECT_TRUE(result.err.starts_with("kestrelwood-review rules: ")) << result.err;
  }
  EXPECT_EQ(runRules({"--help"}).status, 0);
}

TEST(SarifRules, CatalogueRulesAreDescribedFromTheirRowOthersFromTheirFindings) {
  CheckFinding ours{{"high", "security", "main.tf", 8, "message", "open-ingress-admin", "SSH open to the whole internet",
                     "detail", "advice"},
                    "1111111111111111"};
  CheckFinding linter{{"low", "style", "run.sh", 2, "message", "SC2086", "Double quote to prevent globbing", "", ""},
                      "2222222222222222"};
  const CheckReport report = makeCheckReport({"summary", {ours, linter}, "local", "/work/repo"}, review::Severity::High);
  const json rules = renderSarifLog(report)["runs"][0]["tool"]["driver"]["rules"];
  ASSERT_EQ(rules.size(), 2u);
  const auto& row = rules::catalogueRule("open-ingress-admin");
  EXPECT_EQ(rules[0]["id"], "open-ingress-admin");
  EXPECT_EQ(rules[0]["shortDescription"]["text"], std::string(row.title));
  EXPECT_EQ(rules[0]["fullDescription"]["text"], std::string(row.explanation));
  EXPECT_EQ(rules[0]["help"]["text"], std::string(row.recommendation));
  EXPECT_EQ(rules[0]["properties"]["known_as"]["checkov"], json::array({"CKV_AWS_24", "CKV_AWS_25", "CKV_AWS_277"}));
  EXPECT_EQ(rules[1]["id"], "SC2086");
  EXPECT_EQ(rules[1]["shortDescription"]["text"], "Double quote to prevent globbing");
}

}  // namespace
}  // namespace kestrelwood::check
