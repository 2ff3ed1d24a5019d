#include "service/core/rules/secret_rules.hpp"

#include <array>
#include <string>

namespace kestrelwood::rules {
namespace {

using review::Severity;

struct SecretRule {
  SecretKind kind;
  std::string_view id;
  Severity severity;
  std::string_view title;
  std::string_view what;  // completes "This added line holds ..."
};

constexpr std::array<SecretRule, 16> kSecretRules = {{
    {SecretKind::AwsAccessKey, "secret-aws-access-key", Severity::High, "AWS access key in the code",
     "an AWS access key id"},
    {SecretKind::GitHubToken, "secret-github-token", Severity::High, "GitHub token in the code",
     "a GitHub access token"},
    {SecretKind::GitLabToken, "secret-gitlab-token", Severity::High, "GitLab token in the code",
     "a GitLab personal access token"},
    {SecretKind::SlackToken, "secret-slack-token", Severity::High, "Slack token in the code", "a Slack API token"},
    {SecretKind::SlackWebhook, "secret-slack-webhook", Severity::High, "Slack webhook in the code",
     "a Slack incoming-webhook address, which lets anyone post to the channel"},
    {SecretKind::PrivateKey, "secret-private-key", Severity::High, "Private key in the code", "a private key block"},
    {SecretKind::Jwt, "secret-jwt", Severity::High, "JSON web token in the code",
     "a JSON web token, which grants whatever its claims allow until it expires"},
    {SecretKind::StripeKey, "secret-stripe-key", Severity::High, "Stripe live key in the code",
     "a Stripe live secret or restricted key"},
    {SecretKind::StripeTestKey, "secret-stripe-key", Severity::Medium, "Stripe test key in the code",
     "a Stripe test-mode secret key"},
    {SecretKind::GoogleApiKey, "secret-gcp-api-key", Severity::High, "Google API key in the code", "a Google API key"},
    {SecretKind::AnthropicApiKey, "secret-anthropic-api-key", Severity::High, "Anthropic API key in the code",
     "an Anthropic API key"},
    {SecretKind::OpenAiApiKey, "secret-openai-api-key", Severity::High, "OpenAI API key in the code",
     "an OpenAI API key"},
    {SecretKind::NpmToken, "secret-npm-token", Severity::High, "npm token in the code", "an npm access token"},
    {SecretKind::PyPiToken, "secret-pypi-token", Severity::High, "PyPI token in the code", "a PyPI upload token"},
    {SecretKind::UrlCredentials, "secret-url-credentials", Severity::High, "Password in an address",
     "an address with a user name and password in it"},
    {SecretKind::GenericAssignment, "secret-generic", Severity::Medium, "Possible secret assigned in the code",
     "a value that looks random enough to be a key, token or password, assigned to a name that says so"},
}};

const SecretRule& ruleFor(SecretKind kind) {
  for (const auto& rule : kSecretRules)
    if (rule.kind == kind) return rule;
  return kSecretRules.back();
}

constexpr std::string_view kWhyItMatters =
    " A secret in a repository reaches everyone who can read it, every clone and every backup, and stays in the "
    "history after the line is deleted.";
constexpr std::string_view kRecommendation =
    "Revoke it and issue a new one, then read it at run time from the environment or a secret store instead of "
    "writing it in the code.";

}  // namespace

std::string_view secretRuleId(SecretKind kind) { return ruleFor(kind).id; }

void checkSecrets(const ReviewedFile& file, std::vector<review::Finding>& findings, KnownSecrets& found) {
  for (const auto& added : file.addedLines()) {
    for (const auto& match : findSecrets(added.text)) {
      found.add(added.text.substr(match.begin, match.end - match.begin));
      const auto& rule = ruleFor(match.kind);
      const RuleText text{rule.id, rule.severity, "security", rule.title, "", kRecommendation};
      auto finding = file.finding(text, added.number);
      std::string explanation = "This added line holds " + std::string(rule.what);
      if (match.end > match.begin)
        explanation += " (`" + maskSecretValue(added.text.substr(match.begin, match.end - match.begin)) + "`)";
      finding.explanation = explanation + "." + std::string(kWhyItMatters);
      findings.push_back(std::move(finding));
    }
  }
}

}  // namespace kestrelwood::rules
