#include "service/core/rules/secret_rules.hpp"

#include <array>
#include <string>

namespace kestrelwood::rules {
namespace {

struct SecretRuleId {
  SecretKind kind;
  std::string_view id;
};

constexpr std::array<SecretRuleId, 16> kSecretRuleIds = {{
    {SecretKind::AwsAccessKey, "secret-aws-access-key"},
    {SecretKind::GitHubToken, "secret-github-token"},
    {SecretKind::GitLabToken, "secret-gitlab-token"},
    {SecretKind::SlackToken, "secret-slack-token"},
    {SecretKind::SlackWebhook, "secret-slack-webhook"},
    {SecretKind::PrivateKey, "secret-private-key"},
    {SecretKind::Jwt, "secret-jwt"},
    {SecretKind::StripeKey, "secret-stripe-key"},
    {SecretKind::StripeTestKey, "secret-stripe-test-key"},
    {SecretKind::GoogleApiKey, "secret-gcp-api-key"},
    {SecretKind::AnthropicApiKey, "secret-anthropic-api-key"},
    {SecretKind::OpenAiApiKey, "secret-openai-api-key"},
    {SecretKind::NpmToken, "secret-npm-token"},
    {SecretKind::PyPiToken, "secret-pypi-token"},
    {SecretKind::UrlCredentials, "secret-url-credentials"},
    {SecretKind::GenericAssignment, "secret-generic"},
}};

/// `explanation` with ` (`detail`)` after its first sentence's last word.
std::string withDetail(std::string_view explanation, std::string_view detail) {
  const auto stop = explanation.find(". ");
  const auto at = stop == std::string_view::npos ? explanation.size() - (explanation.ends_with('.') ? 1 : 0) : stop;
  return std::string(explanation.substr(0, at)) + " (`" + std::string(detail) + "`)" + std::string(explanation.substr(at));
}

}  // namespace

std::string_view secretRuleId(SecretKind kind) {
  for (const auto& rule : kSecretRuleIds)
    if (rule.kind == kind) return rule.id;
  return kSecretRuleIds.back().id;
}

void checkSecrets(const ReviewedFile& file, std::vector<review::Finding>& findings, KnownSecrets& found) {
  for (const auto& added : file.addedLines()) {
    for (const auto& match : findSecrets(added.text)) {
      const auto value = added.text.substr(match.begin, match.end - match.begin);
      found.add(value);
      auto finding = file.finding(secretRuleId(match.kind), added.number);
      if (match.end > match.begin) finding.explanation = withDetail(finding.explanation, maskSecretValue(value));
      findings.push_back(std::move(finding));
    }
  }
}

}  // namespace kestrelwood::rules
