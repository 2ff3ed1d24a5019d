// The rule catalogue: every row complete and in the shapes the reports and
// the suppressions read, and every rule the scanners fire is a row of it.
#include "service/core/rules/rule_catalogue.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace kestrelwood::rules {
namespace {

TEST(RuleCatalogue, EveryRowIsCompleteAndItsIdUnique) {
  std::set<std::string_view> ids;
  for (const auto& rule : ruleCatalogue()) {
    SCOPED_TRACE(std::string(rule.id));
    EXPECT_TRUE(ids.insert(rule.id).second) << "id twice";
    EXPECT_TRUE(std::regex_match(std::string(rule.id), std::regex("[a-z0-9]+(-[a-z0-9]+)*")));
    EXPECT_FALSE(rule.title.empty());
    EXPECT_FALSE(rule.category.empty());
    EXPECT_TRUE(rule.explanation.ends_with('.'));
    EXPECT_TRUE(rule.recommendation.ends_with('.'));
    // The message says "as below" itself, and only when a fix follows.
    for (const auto text : {rule.title, rule.explanation, rule.recommendation})
      EXPECT_EQ(text.find("as below"), std::string_view::npos) << text;
    EXPECT_EQ(findRule(rule.id), &rule);
  }
  EXPECT_EQ(findRule("SC2086"), nullptr);
  EXPECT_THROW(catalogueRule("no-such-rule"), std::logic_error);
}

TEST(RuleCatalogue, WellKnownIdsAreSpelledAsTheirScannersSpellThem) {
  const std::regex avd("(AWS|GCP|AZU|DIG|OPNSTK|GIT|KUBE|NIF|OCI|CLDSTK)-[0-9]{4}");
  const std::regex checkov("CKV2?_[A-Z0-9]+_[0-9]+|CKV_TF_[0-9]+");
  const std::regex kebab("[a-z0-9]+(-[a-z0-9]+)*(\\[[a-z-]+\\])?");
  const std::regex snake("[a-z0-9]+(_[a-z0-9]+)*");
  for (const auto& rule : ruleCatalogue()) {
    SCOPED_TRACE(std::string(rule.id));
    for (const auto id : splitIds(rule.knownAs.avd)) EXPECT_TRUE(std::regex_match(std::string(id), avd)) << id;
    for (const auto id : splitIds(rule.knownAs.checkov)) EXPECT_TRUE(std::regex_match(std::string(id), checkov)) << id;
    for (const auto field : {rule.knownAs.tfsec, rule.knownAs.gitleaks, rule.knownAs.ansibleLint})
      for (const auto id : splitIds(field)) EXPECT_TRUE(std::regex_match(std::string(id), kebab)) << id;
    for (const auto id : splitIds(rule.knownAs.tflint)) EXPECT_TRUE(std::regex_match(std::string(id), snake)) << id;
    // A rule of a family names only its own kind of scanner.
    if (rule.family == RuleFamily::Ansible) EXPECT_FALSE(rule.knownAs.ansibleLint.empty());
    if (rule.family != RuleFamily::Terraform)
      EXPECT_TRUE(rule.knownAs.avd.empty() && rule.knownAs.checkov.empty() && rule.knownAs.tfsec.empty());
  }
  EXPECT_EQ(splitIds("CKV_AWS_24, CKV_AWS_25"), (std::vector<std::string_view>{"CKV_AWS_24", "CKV_AWS_25"}));
  EXPECT_TRUE(splitIds("").empty());
}

TEST(RuleCatalogue, FamiliesRunUnderTheirTemplates) {
  EXPECT_EQ(templatesOf(RuleFamily::Terraform), std::vector<std::string_view>{"terraform"});
  EXPECT_EQ(templatesOf(RuleFamily::Ansible), std::vector<std::string_view>{"ansible"});
  EXPECT_EQ(templatesOf(RuleFamily::Secrets), (std::vector<std::string_view>{"generic", "terraform", "ansible"}));
}

}  // namespace
}  // namespace kestrelwood::rules
