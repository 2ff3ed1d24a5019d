// The message of a finding in the page's light markdown.
#include "service/core/review/suggestion_message.hpp"

#include <gtest/gtest.h>

#include "tests/service/rules/rules_test_support.hpp"

using namespace kestrelwood;

namespace {

review::Finding sshFinding() {
  review::Finding finding;
  finding.ruleId = "open-ingress-admin";
  finding.severity = review::Severity::High;
  finding.title = "SSH open to the whole internet";
  finding.explanation = "This ingress rule accepts connections from any address.";
  finding.recommendation = "Allow only the ranges that need access.";
  finding.suggestedLines = {"    cidr_blocks = [\"10.0.0.0/8\"]"};
  finding.codeLanguage = "hcl";
  return finding;
}

TEST(SuggestionMessage, TitleExplanationRecommendationAndFixedLines) {
  EXPECT_EQ(review::renderSuggestionMessage(sshFinding()),
            "**SSH open to the whole internet (open-ingress-admin)**\n"
            "\n"
            "This ingress rule accepts connections from any address.\n"
            "\n"
            "Recommendation: Allow only the ranges that need access, as below.\n"
            "\n"
            "```hcl\n"
            "    cidr_blocks = [\"10.0.0.0/8\"]\n"
            "```");
  kestrelwood::testing::expectDrawsWell(sshFinding());
}

TEST(SuggestionMessage, AsBelowClosesTheFirstSentenceOnlyWhenAFixFollows) {
  auto finding = sshFinding();
  finding.recommendation = "Start with `set -o pipefail &&`. This needs bash.";
  EXPECT_NE(review::renderSuggestionMessage(finding).find(
                "Recommendation: Start with `set -o pipefail &&`, as below. This needs bash.\n"),
            std::string::npos);
}

TEST(SuggestionMessage, NoBlockWithoutSuggestedLines) {
  auto finding = sshFinding();
  finding.suggestedLines.clear();
  EXPECT_EQ(review::renderSuggestionMessage(finding),
            "**SSH open to the whole internet (open-ingress-admin)**\n\nThis ingress rule accepts connections from any "
            "address.\n\nRecommendation: Allow only the ranges that need access.");
}

TEST(SuggestionMessage, KeepsTheStructureWhateverTheTextsHold) {
  auto finding = sshFinding();
  finding.title = "Two\nlines ";
  finding.explanation = "First.\r\n## Not a heading\n1. not an item";
  finding.codeLanguage = "c++ x";  // the page reads the tag as word characters only
  EXPECT_EQ(review::renderSuggestionMessage(finding),
            "**Two lines (open-ingress-admin)**\n\nFirst.  ## Not a heading 1. not an item\n\nRecommendation: Allow only the "
            "ranges that need access, as below.\n\n```cx\n    cidr_blocks = [\"10.0.0.0/8\"]\n```");

  // Three backticks inside a line would close the block early: no block
  // then, and no promise of one.
  finding.suggestedLines = {"text = \"```\""};
  EXPECT_EQ(review::renderSuggestionMessage(finding).find("```"), std::string::npos);
  EXPECT_EQ(review::renderSuggestionMessage(finding).find("as below"), std::string::npos);
}

}  // namespace
