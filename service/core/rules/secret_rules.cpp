#include "service/core/rules/secret_rules.hpp"

#include <algorithm>
#include <array>
#include <span>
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
  return std::string(explanation.substr(0, at)) + " (`" + std::string(detail) + "`)" +
         std::string(explanation.substr(at));
}

}  // namespace

std::string_view secretRuleId(SecretKind kind) {
  for (const auto& rule : kSecretRuleIds)
    if (rule.kind == kind) return rule.id;
  return kSecretRuleIds.back().id;
}

void checkSecrets(const ReviewedFile& file, std::vector<review::Finding>& findings, KnownSecrets& found) {
  const auto& lines = file.lines();
  int readThrough = 0;  // the last line of a private-key block already read
  for (const auto& added : file.addedLines()) {
    if (added.number <= readThrough) continue;
    for (const auto& match : findSecrets(added.text)) {
      const auto value = added.text.substr(match.begin, match.end - match.begin);
      auto finding = file.finding(secretRuleId(match.kind), added.number);
      if (match.continuesOnNextLines) {
        // The block's body lies on the reviewed version's next lines, added or not.
        const auto next = std::min(static_cast<std::size_t>(added.number), lines.size());
        const auto body = readPrivateKeyBody(value, std::span(lines).subspan(next));
        readThrough = added.number + static_cast<int>(body.linesTaken);
        if (!body.real) continue;
        finding.scopeFirstLine = added.number;
        finding.scopeLastLine = readThrough;
      }
      found.add(value);
      if (match.end > match.begin) finding.explanation = withDetail(finding.explanation, maskSecretValue(value));
      findings.push_back(std::move(finding));
    }
  }
}

}  // namespace kestrelwood::rules
