// The secret scanner on single lines, the masking of texts, and the secret
// findings, whose messages never show a secret in full.
#include <gtest/gtest.h>

#include <string>

#include "service/core/rules/masking.hpp"
#include "service/core/rules/secret_scanner.hpp"
#include "tests/service/rules/rules_test_support.hpp"

using namespace kestrelwood;
using namespace kestrelwood::testing;
using rules::SecretKind;

namespace {

struct SecretCase {
  std::string line;
  SecretKind kind;
  std::string value;  // the part of the line found as the secret
  std::string rule;
};

const std::vector<SecretCase> kSecrets = {
    {R"(aws_access_key_id = AKIAIOSFODNN7EXAMPLE)", SecretKind::AwsAccessKey, "AKIAIOSFODNN7EXAMPLE",
     "secret-aws-access-key"},
    {R"(export GITHUB_TOKEN="ghp_u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8d")", SecretKind::GitHubToken,
     "ghp_u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8d", "secret-github-token"},
    {"gh: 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",
     SecretKind::GitHubToken,
     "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",
     "secret-github-token"},
    {"CI_PUSH=glpat-Y40uvSwMFLZDe1f8rESQ", SecretKind::GitLabToken, "glpat-Y40uvSwMFLZDe1f8rESQ",
     "secret-gitlab-token"},
    {"slack = 'xoxb-123456789012-1234567890123-AbCdEfGhIjKlMnOpQrStUvWx'", SecretKind::SlackToken,
     "xoxb-123456789012-1234567890123-AbCdEfGhIjKlMnOpQrStUvWx", "secret-slack-token"},
    {"url: https://hooks.slack.com/services/T0A1B2C3D/B4E5F6G7H/AbCdEfGhIjKlMnOpQrStUvWx", SecretKind::SlackWebhook,
     "T0A1B2C3D/B4E5F6G7H/AbCdEfGhIjKlMnOpQrStUvWx", "secret-slack-webhook"},
    {R"("key": "-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA7x\n-----END RSA PRIVATE KEY-----")",
     SecretKind::PrivateKey, R"(\nMIIEowIBAAKCAQEA7x\n)", "secret-private-key"},
    {"Authorization: Bearer "
     "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U",
     SecretKind::Jwt,
     "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U",
     "secret-jwt"},
    {"Stripe.api_key = 'sk_live_edUStPKR0CsTy4Qwb8DwkNhF'", SecretKind::StripeKey, "sk_live_edUStPKR0CsTy4Qwb8DwkNhF",
     "secret-stripe-key"},
    {"STRIPE=sk_test_dnXsiVpzz63FfkCzJr4i0B3J", SecretKind::StripeTestKey, "sk_test_dnXsiVpzz63FfkCzJr4i0B3J",
     "secret-stripe-test-key"},
    {"const maps = \"AIzaJ1TWDtkwtDDb-xHKas1VOqg6YYZYn9ZhyiA\";", SecretKind::GoogleApiKey,
     "AIzaJ1TWDtkwtDDb-xHKas1VOqg6YYZYn9ZhyiA", "secret-gcp-api-key"},
    {"client = Anthropic(api_key=\"sk-ant-api03-4uoRgnatmUdjAWtGSU8po-799NksnRH9ucAUsdMlHUvTCQCyEZDz_TddJ8HyAA\")",
     SecretKind::AnthropicApiKey, "sk-ant-api03-4uoRgnatmUdjAWtGSU8po-799NksnRH9ucAUsdMlHUvTCQCyEZDz_TddJ8HyAA",
     "secret-anthropic-api-key"},
    {"OPENAI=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", SecretKind::OpenAiApiKey,
     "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", "secret-openai-api-key"},
    {"//registry.npmjs.org/:_authToken=npm_mE4lBYOvfZ8UzDzV8fUkkibjL5DZPjN0MEQ7", SecretKind::NpmToken,
     "npm_mE4lBYOvfZ8UzDzV8fUkkibjL5DZPjN0MEQ7", "secret-npm-token"},
    {"password = pypi-AgEIcHlwaS5vcmcStqcbnr3yBdGBLEPH1qhT61qtc4xatws8phP9nhFyJfm5di4PzJ59FHz5r1p",
     SecretKind::PyPiToken, "pypi-AgEIcHlwaS5vcmcStqcbnr3yBdGBLEPH1qhT61qtc4xatws8phP9nhFyJfm5di4PzJ59FHz5r1p",
     "secret-pypi-token"},
    {"DATABASE_URL=postgres://admin:S3cr3tPassw0rd@db.internal:5432/app", SecretKind::UrlCredentials, "S3cr3tPassw0rd",
     "secret-url-credentials"},
    {R"(api_key = "Zx8pQ2mW9vL4tR7yB1nK6hJ3")", SecretKind::GenericAssignment, "Zx8pQ2mW9vL4tR7yB1nK6hJ3",
     "secret-generic"},
    {R"({"clientSecret": "f3a9Kq7Zt2Lm8Xw4Rb6Yp1Nc"})", SecretKind::GenericAssignment, "f3a9Kq7Zt2Lm8Xw4Rb6Yp1Nc",
     "secret-generic"},
    {"  db_password: Tr0ub4dor&3xYz9Qw!", SecretKind::GenericAssignment, "Tr0ub4dor&3xYz9Qw!", "secret-generic"},
};

TEST(SecretScanner, FindsEachWellKnownFormatAndGenericAssignments) {
  for (const auto& c : kSecrets) {
    SCOPED_TRACE(c.line);
    const auto found = rules::findSecrets(c.line);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, c.kind);
    EXPECT_EQ(c.line.substr(found[0].begin, found[0].end - found[0].begin), c.value);
  }
}

TEST(SecretScanner, LeavesLookAlikesAndReferencesAlone) {
  for (const char* line : {
           R"(password = "${var.db_password}")",
           R"(token: "{{ vault_api_token }}")",
           R"(api_key = "changeme")",
           R"(secret_key = var.secret_access_key_value)",
           R"(password: aaaaaaaaaaaaaaaaaaaaaaaa)",
           R"(auth_url = "https://login.example.com/oauth2/v2/authorize")",
           R"(key_file = "/etc/ssl/private/server-2024.key")",
           R"(token_env = "GITHUB_ACTIONS_RUNTIME_TOKEN")",
           R"(if password == "Zx8pQ2mW9vL4tR7yB1nK6hJ3":)",
           R"(api_key = os.environ.get("SERVICE_API_KEY_VALUE_NAME"))",
           "AKIAIOSFODNN7EXAMPLEX is one character too long",
           "xAKIAIOSFODNN7EXAMPLE starts inside a word",
           "ghp_tooShort",
           "postgres://user:${DB_PASSWORD}@db/app",
           "git clone git@github.com:org/repo.git",
           "https://user@example.com/path has no password",
           "-----BEGIN PUBLIC KEY-----",
           "eyJhbGciOiJIUzI1NiJ9 is a header alone",
       }) {
    EXPECT_TRUE(rules::findSecrets(line).empty()) << line;
  }
}

TEST(SecretScanner, FindsEverySecretOfALineOnceAndInOrder) {
  const std::string line = "AKIAIOSFODNN7EXAMPLE token=ghp_u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8d AKIAIOSFODNN7EXAMPLE";
  const auto found = rules::findSecrets(line);
  ASSERT_EQ(found.size(), 3u);  // the token is not also a generic assignment
  EXPECT_EQ(found[0].kind, SecretKind::AwsAccessKey);
  EXPECT_EQ(found[1].kind, SecretKind::GitHubToken);
  EXPECT_EQ(found[2].begin, line.size() - 20);
}

TEST(SecretScanner, APrivateKeyHeaderAloneOpensABlock) {
  const auto found = rules::findSecrets("-----BEGIN OPENSSH PRIVATE KEY-----");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].kind, SecretKind::PrivateKey);
  EXPECT_TRUE(found[0].continuesOnNextLines);
}

TEST(Masking, ShowsAtMostFourPlainCharactersOfALongValue) {
  EXPECT_EQ(rules::maskSecretValue("AKIAIOSFODNN7EXAMPLE"), "AKIA…");
  EXPECT_EQ(rules::maskSecretValue("S3cr3tPassw0rd"), "…");          // too short to show any of it
  EXPECT_EQ(rules::maskSecretValue("ab**cdefghijklmnopqr"), "ab…");  // no markdown from the value
  EXPECT_EQ(rules::maskSecretValue(""), "…");
}

TEST(Masking, MasksEverySecretOfATextAndWholePrivateKeyBlocks) {
  const std::string text =
      "aws = AKIAIOSFODNN7EXAMPLE\r\n"
      "db = postgres://admin:S3cr3tPassw0rd@db:5432/app\n"
      "-----BEGIN EC PRIVATE KEY-----\n"
      "MHcCAQEEIBkg4LVWM9nuwNSk3yByxZpYRTBnVJk5oBxBzTvW4qUeoAoGCCqGSM49\n"
      "AwEHoUQDQgAE\n"
      "-----END EC PRIVATE KEY-----\n"
      "plain line";
  EXPECT_EQ(rules::maskSecrets(text),
            "aws = AKIA…\r\n"
            "db = postgres://admin:…@db:5432/app\n"
            "-----BEGIN EC PRIVATE KEY-----\n"
            "…\n"
            "…\n"
            "-----END EC PRIVATE KEY-----\n"
            "plain line");
  EXPECT_EQ(rules::maskSecrets("nothing secret\n"), "nothing secret\n");
  // A value found once is masked where it repeats without its context.
  EXPECT_EQ(rules::maskSecrets("db = mysql://app:Zx8pQ2mW9v@db\necho Zx8pQ2mW9v"), "db = mysql://app:…@db\necho …");
}

TEST(Masking, KnownSecretsAreMaskedWithoutContext) {
  rules::KnownSecrets known;
  known.add("short");  // too short to mask wherever it appears
  known.add("Zx8pQ2mW9vL4");
  known.add("Zx8pQ2mW9vL4tR7yB1nK6hJ3");  // same prefix, longer: the longest match wins
  EXPECT_EQ(known.mask("a short Zx8pQ2mW9vL4tR7yB1nK6hJ3 and Zx8pQ2mW9vL4!"), "a short Zx8p… and …!");
  EXPECT_EQ(known.mask("AKIAIOSFODNN7EXAMPLE"), "AKIA…");  // and everything maskSecrets masks
  EXPECT_EQ(rules::KnownSecrets{}.mask("plain"), "plain");
}

TEST(SecretRules, FindingsNameTheRuleAndNeverShowTheSecret) {
  for (const auto& c : kSecrets) {
    SCOPED_TRACE(c.line);
    const auto findings = reviewFile(changedFile("settings.conf", " # settings\n+" + c.line + "\n"), kGeneric);
    ASSERT_EQ(findings.size(), 1u);
    const auto& finding = findings[0];
    EXPECT_EQ(finding.ruleId, c.rule);
    EXPECT_EQ(finding.line, 2);
    EXPECT_EQ(finding.category, "security");
    const auto message = review::renderSuggestionMessage(finding);
    EXPECT_EQ(message.find(c.value), std::string::npos);
    if (c.value.size() >= 16 && c.kind != SecretKind::PrivateKey) {
      EXPECT_NE(message.find("`" + rules::maskSecretValue(c.value) + "`"), std::string::npos) << message;
    }
    expectDrawsWell(finding);
  }
}

TEST(SecretRules, OnlyAddedLinesAreReviewed) {
  const auto findings = reviewFile(changedFile("a.env", " OLD=AKIAIOSFODNN7EXAMPLE\n+NEW=1\n"), kGeneric);
  EXPECT_TRUE(findings.empty());
}

TEST(SecretRules, SeverityFollowsTheKindOfKey) {
  const auto findings = reviewFile(addedFile("keys.txt",
                                             "sk_live_edUStPKR0CsTy4Qwb8DwkNhF\n"
                                             "sk_test_dnXsiVpzz63FfkCzJr4i0B3J\n"
                                             "api_key = \"Zx8pQ2mW9vL4tR7yB1nK6hJ3\"\n"),
                                   kGeneric);
  EXPECT_EQ(summarize(findings), (std::vector<Found>{{"secret-stripe-key", 1, review::Severity::High},
                                                     {"secret-stripe-test-key", 2, review::Severity::Medium},
                                                     {"secret-generic", 3, review::Severity::Medium}}));
}

}  // namespace
