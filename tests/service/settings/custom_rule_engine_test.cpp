// Custom rules on added lines: which rules fire on which files, the fix with
// its capture references, and masking of what a match shows.
#include "service/core/settings/custom_rule_engine.hpp"

#include <gtest/gtest.h>

#include <string>

#include "service/core/settings/settings_reader.hpp"

namespace kestrelwood::settings {
namespace {

const RepositorySettings kSettings = parseRepositorySettings(
    "custom_rules:\n"
    "  - id: no-http\n"
    "    title: Plain HTTP address\n"
    "    pattern: 'http://([a-z.]+)'\n"
    "    paths: ['*.ts', '!*.test.ts']\n"
    "    severity: low\n"
    "    message: Use HTTPS for every address.\n"
    "    fix: 'https://\\1'\n"
    "  - id: no-print\n"
    "    title: Debug print\n"
    "    pattern: '\\bconsole\\.log\\('\n"
    "  - id: quote-token\n"
    "    title: Token passed along\n"
    "    pattern: 'send\\((\\w+)\\)'\n"
    "    fix: 'send(\\1, \"\\0\")'\n");

TEST(CustomRuleEngine, FiresOnTheFilesItsPathsSelect) {
  const CustomRuleEngine engine(kSettings.customRules.value);
  const rules::KnownSecrets none;
  const std::string line = "fetch('http://api.example.com'); console.log(x);";

  const auto inApp = engine.match("web/app.ts", 12, line, none);
  ASSERT_EQ(inApp.size(), 2u);
  EXPECT_EQ(inApp[0].ruleId, "no-http");
  EXPECT_EQ(inApp[0].title, "Plain HTTP address");
  EXPECT_EQ(inApp[0].severity, review::Severity::Low);
  EXPECT_EQ(inApp[0].message, "Use HTTPS for every address.");
  EXPECT_EQ(inApp[0].line, 12);
  EXPECT_EQ(inApp[1].ruleId, "no-print");
  EXPECT_EQ(inApp[1].severity, review::Severity::Medium);
  EXPECT_FALSE(inApp[1].fixedLine);

  // A test file is taken out of the first rule; the second has no paths.
  const auto inTest = engine.match("web/app.test.ts", 3, line, none);
  ASSERT_EQ(inTest.size(), 1u);
  EXPECT_EQ(inTest[0].ruleId, "no-print");
  EXPECT_TRUE(engine.match("README.md", 1, "nothing here", none).empty());
}

TEST(CustomRuleEngine, TheFixRewritesEveryMatchWithItsGroupsAndDropsTheCarriageReturn) {
  const CustomRuleEngine engine(kSettings.customRules.value);
  const auto found = engine.match("a.ts", 1, "get('http://a.io', 'http://b.io')\r", {});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].fixedLine, "get('https://a.io', 'https://b.io')");
  EXPECT_EQ(found[0].shownFixedLine, found[0].fixedLine);

  const auto whole = engine.match("x.py", 1, "send(payload)", {});
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].fixedLine, "send(payload, \"send(payload)\")");
}

TEST(CustomRuleEngine, ASecretTheFixCarriesIsMaskedWhereItIsShownButKeptForTheApply) {
  const CustomRuleEngine engine(kSettings.customRules.value);
  // The token is recognised on its own line (an AWS key's shape) and, as a
  // value known from elsewhere in the change, in a line that gives no hint.
  const std::string awsKey = "AKIAIOSFODNN7REALKEY";
  const auto own = engine.match("x.py", 4, "aws = send(" + awsKey + ")", {});
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].fixedLine, "aws = send(" + awsKey + ", \"send(" + awsKey + ")\")");
  EXPECT_EQ(own[0].shownFixedLine->find(awsKey), std::string::npos) << *own[0].shownFixedLine;
  EXPECT_NE(own[0].shownFixedLine->find("AKIA…"), std::string::npos) << *own[0].shownFixedLine;

  rules::KnownSecrets known;
  known.add("zq8Hv3TnW2pLx9Rk");
  const auto elsewhere = engine.match("x.py", 5, "send(zq8Hv3TnW2pLx9Rk)", known);
  ASSERT_EQ(elsewhere.size(), 1u);
  EXPECT_EQ(elsewhere[0].shownFixedLine->find("zq8Hv3TnW2pLx9Rk"), std::string::npos) << *elsewhere[0].shownFixedLine;
}

TEST(CustomRuleEngine, ARulesOwnTextsAreMaskedToo) {
  const auto settings = parseRepositorySettings(
      "custom_rules:\n"
      "  - id: old-key\n"
      "    title: The old key AKIAIOSFODNN7REALKEY is revoked\n"
      "    pattern: legacy_key\n"
      "    message: Replace AKIAIOSFODNN7REALKEY with the vault lookup.\n");
  const CustomRuleEngine engine(settings.customRules.value);
  const auto found = engine.match("a.py", 1, "k = legacy_key", {});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].title.find("AKIAIOSFODNN7REALKEY"), std::string::npos);
  EXPECT_EQ(found[0].message.find("AKIAIOSFODNN7REALKEY"), std::string::npos);
}

TEST(CustomRuleEngine, APatternWrittenToBeSlowStillAnswersOnALongLine) {
  // Backtracking engines take exponential time on this; RE2 is linear.
  const auto settings =
      parseRepositorySettings("custom_rules:\n  - {id: slow, title: Slow, pattern: '(a+)+$', fix: b}\n");
  const CustomRuleEngine engine(settings.customRules.value);
  EXPECT_TRUE(engine.match("a.txt", 1, std::string(100'000, 'a') + "!", {}).empty());
  const auto found = engine.match("a.txt", 1, std::string(100'000, 'a'), {});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].fixedLine, "b");
}

}  // namespace
}  // namespace kestrelwood::settings
