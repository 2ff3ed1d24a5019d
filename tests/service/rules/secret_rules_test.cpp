// The secret scanner on single lines, kind by kind on samples that must
// fire and samples that must not (many of them gitleaks' own true and false
// positives, from gitleaks/gitleaks cmd/generate/config/rules/<kind>.go,
// MIT licence); the shared allow-list; the names a generic assignment fires
// on; private-key bodies; masking, which hides at least what the rules
// report; and the secret findings, whose messages never show a secret.
#include <gtest/gtest.h>

#include <string>

#include "service/core/rules/line_text.hpp"
#include "service/core/rules/masking.hpp"
#include "service/core/rules/rule_catalogue.hpp"
#include "service/core/rules/secret_allow_list.hpp"
#include "service/core/rules/secret_scanner.hpp"
#include "tests/service/rules/rules_test_support.hpp"

using namespace kestrelwood;
using namespace kestrelwood::testing;
using rules::SecretKind;
using review::Severity;

namespace {

struct SecretCase {
  std::string line;
  SecretKind kind;
  std::string value;  // the part of the line found as the secret
  std::string rule;
};

// Values made up for these tests, random enough to pass as live, unless a
// comment names where they come from.
const std::vector<SecretCase> kSecrets = {
    {R"(aws_access_key_id = AKIAIOUHFB3XAFEPWZWD)", SecretKind::AwsAccessKey, "AKIAIOUHFB3XAFEPWZWD",
     "secret-aws-access-key"},
    // gitleaks aws.go
    {R"(awsToken := "AKIALALEMEL33243OLIB")", SecretKind::AwsAccessKey, "AKIALALEMEL33243OLIB",
     "secret-aws-access-key"},
    {R"(export GITHUB_TOKEN="ghp_Cokgss5nzXMNClep6ujl0ZNUbBrkLviYIkuI")", SecretKind::GitHubToken,
     "ghp_Cokgss5nzXMNClep6ujl0ZNUbBrkLviYIkuI", "secret-github-token"},
    {"gh: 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",
     SecretKind::GitHubToken,
     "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",
     "secret-github-token"},
    {"CI_PUSH=glpat-gIFfa929HXzGcqtbfLi5", SecretKind::GitLabToken, "glpat-gIFfa929HXzGcqtbfLi5",
     "secret-gitlab-token"},
    // gitleaks slack.go: a bot token, a user token, a legacy bot token.
    {R"("bot_token1": "xoxb-781236542736-2364535789652-GkwFDQoHqzXDVsC6GzqYUypD")", SecretKind::SlackToken,
     "xoxb-781236542736-2364535789652-GkwFDQoHqzXDVsC6GzqYUypD", "secret-slack-token"},
    {R"("user_token1": "xoxp-41684372915-1320496754-45609968301-e708ba56e1517a99f6b5fb07349476ef")",
     SecretKind::SlackToken, "xoxp-41684372915-1320496754-45609968301-e708ba56e1517a99f6b5fb07349476ef",
     "secret-slack-token"},
    {R"("bot_token1": "xoxb-263594206564-FGqddMF8t08v8N7Oq4i57vs1")", SecretKind::SlackToken,
     "xoxb-263594206564-FGqddMF8t08v8N7Oq4i57vs1", "secret-slack-token"},
    // gitleaks slack.go
    {"url: https://hooks.slack.com/services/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", SecretKind::SlackWebhook,
     "T0DCUJB1Q/B0DD08H5G/bJtrpFi1fO1JMCcwLx8uZyAg", "secret-slack-webhook"},
    {R"("key": "-----BEGIN RSA PRIVATE KEY-----\nyGpXNyzCl8duWsVKXjBkN1W3jiD8gY7hDu1g++rERTQNFLC22z4nTooGdxsQ3Du2\nT6nj2xbNQyu4twUeXqP8s9w2=\n-----END RSA PRIVATE KEY-----")",
     SecretKind::PrivateKey,
     R"(\nyGpXNyzCl8duWsVKXjBkN1W3jiD8gY7hDu1g++rERTQNFLC22z4nTooGdxsQ3Du2\nT6nj2xbNQyu4twUeXqP8s9w2=\n)",
     "secret-private-key"},
    // gitleaks jwt.go: a signed token and an unsigned one ("alg": "none").
    {"Authorization: Bearer "
     "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJhIjoxLCJiIjoyLCJjIjozfQ.hxhGCCCmGV9nT1slief1WgEsOsfdnlVizNrODxfh1M8",
     SecretKind::Jwt,
     "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJhIjoxLCJiIjoyLCJjIjozfQ.hxhGCCCmGV9nT1slief1WgEsOsfdnlVizNrODxfh1M8",
     "secret-jwt"},
    {R"(String tokenWithNoneAlg = "eyJhbGciOiJub25lIn0.eyJzdWIiOiJ0ZXN0LXVzZXIifQ.";)", SecretKind::Jwt,
     "eyJhbGciOiJub25lIn0.eyJzdWIiOiJ0ZXN0LXVzZXIifQ.", "secret-jwt"},
    {"Stripe.api_key = 'sk_live_CPIa01zurFuqAEL7T7PFdy5o'", SecretKind::StripeKey, "sk_live_CPIa01zurFuqAEL7T7PFdy5o",
     "secret-stripe-key"},
    {"STRIPE=sk_test_00o53mmQyB2G4yvLWInNMTUx", SecretKind::StripeTestKey, "sk_test_00o53mmQyB2G4yvLWInNMTUx",
     "secret-stripe-test-key"},
    {"const maps = \"AIzaOJxN50HF3eoHGBblxGyDSyzEnkNF_O2LnfV\";", SecretKind::GoogleApiKey,
     "AIzaOJxN50HF3eoHGBblxGyDSyzEnkNF_O2LnfV", "secret-gcp-api-key"},
    {"client = Anthropic(api_key=\"sk-ant-api03-fFhGedemMLxJ8zPg774p2uS8LQ3Z6a2MPj8gqc4od4IlA-U6I09Dlb42F7OLpG_"
     "qVBXMVOr24YfxfCEm40xyAwFMxQiTkAA\")",
     SecretKind::AnthropicApiKey,
     "sk-ant-api03-fFhGedemMLxJ8zPg774p2uS8LQ3Z6a2MPj8gqc4od4IlA-U6I09Dlb42F7OLpG_qVBXMVOr24YfxfCEm40xyAwFMxQiTkAA",
     "secret-anthropic-api-key"},
    // gitleaks openai.go
    {"OPENAI_API_KEY=sk-proj-SevzWEV_NmNnMndQ5gn6PjFcX_9ay5SEKse8AL0EuYAB0cIgFW7Equ3vCbUbYShvii6L3rBw3WT3BlbkFJdD9FqO9Z3"
     "BoBu9F-KFR6YJtvW6fUfqg2o2Lfel3diT3OCRmBB24hjcd_uLEjgr9tCqnnerVw8A",
     SecretKind::OpenAiApiKey,
     "sk-proj-SevzWEV_NmNnMndQ5gn6PjFcX_9ay5SEKse8AL0EuYAB0cIgFW7Equ3vCbUbYShvii6L3rBw3WT3BlbkFJdD9FqO9Z3BoBu9F-"
     "KFR6YJtvW6fUfqg2o2Lfel3diT3OCRmBB24hjcd_uLEjgr9tCqnnerVw8A",
     "secret-openai-api-key"},
    {"//registry.npmjs.org/:_authToken=npm_xZBxiob0q1GYmgiyDfeOKkWUkuXQGz0dUOwG", SecretKind::NpmToken,
     "npm_xZBxiob0q1GYmgiyDfeOKkWUkuXQGz0dUOwG", "secret-npm-token"},
    {"password = pypi-AgEIcHlwaS5vcmcStqcbnr3yBdGBLEPH1qhT61qtc4xatws8phP9nhFyJfm5di4PzJ59FHz5r1p",
     SecretKind::PyPiToken, "pypi-AgEIcHlwaS5vcmcStqcbnr3yBdGBLEPH1qhT61qtc4xatws8phP9nhFyJfm5di4PzJ59FHz5r1p",
     "secret-pypi-token"},
    {"DATABASE_URL=postgres://admin:S3cr3tPassw0rd@db.internal:5432/app", SecretKind::UrlCredentials, "S3cr3tPassw0rd",
     "secret-url-credentials"},
    {"https://hooks.slack.com/workflows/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",
     SecretKind::SlackWebhook, "T016M3G1GHZ/A04J3BAF7AA/442660231806210747/F6Vm03reCkhPmwBtaqbN6OW9",
     "secret-slack-webhook"},
    {R"(var genericToken string = "Zf3D0LXCM3EIMbgJpUNnkRtOfOueHznB")", SecretKind::GenericAssignment,
     "Zf3D0LXCM3EIMbgJpUNnkRtOfOueHznB", "secret-generic"},
    {R"(val apiToken: String = "Zf3D0LXCM3EIMbgJpUNnkRtOfOueHznB")", SecretKind::GenericAssignment,
     "Zf3D0LXCM3EIMbgJpUNnkRtOfOueHznB", "secret-generic"},
    {"token: Zf3D0LXCM3EIMbgJpUNnkRtOfOueHznB=", SecretKind::GenericAssignment, "Zf3D0LXCM3EIMbgJpUNnkRtOfOueHznB=",
     "secret-generic"},  // a base64 value, not a type
    {R"(api_key = "Kzjvyp4uojv5bEFoOklEwbKO")", SecretKind::GenericAssignment, "Kzjvyp4uojv5bEFoOklEwbKO",
     "secret-generic"},
    {R"({"clientSecret": "f3a9Kq7Zt2Lm8Xw4Rb6Yp1Nc"})", SecretKind::GenericAssignment, "f3a9Kq7Zt2Lm8Xw4Rb6Yp1Nc",
     "secret-generic"},
    {"  db_password: Tr0ub4dor&3xYz9Qw!", SecretKind::GenericAssignment, "Tr0ub4dor&3xYz9Qw!", "secret-generic"},
    {"<password>Qzq8Eks0gTADaNBQVyEYc4nYBP7Lc8jy</password>", SecretKind::GenericAssignment,
     "Qzq8Eks0gTADaNBQVyEYc4nYBP7Lc8jy", "secret-generic"},
    {R"($apiToken .= "Qzq8Eks0gTADaNBQVyEYc4nYBP7Lc8jy")", SecretKind::GenericAssignment,
     "Qzq8Eks0gTADaNBQVyEYc4nYBP7Lc8jy", "secret-generic"},
    {R"(DEPLOY_TOKEN ::= "Qzq8Eks0gTADaNBQVyEYc4nYBP7Lc8jy")", SecretKind::GenericAssignment,
     "Qzq8Eks0gTADaNBQVyEYc4nYBP7Lc8jy", "secret-generic"},
    // gitleaks generic.go
    {R"('access_token': 'eyJ0eXAioiJKV1slS3oASx==')", SecretKind::GenericAssignment, "eyJ0eXAioiJKV1slS3oASx==",
     "secret-generic"},
    {R"("user_auth": "am9obmRvZTpkMDY5NGIxYi1jMTcxLTQ4ODYt+TMyYS0wMmUwOWQ1/mIwNjc=")", SecretKind::GenericAssignment,
     "am9obmRvZTpkMDY5NGIxYi1jMTcxLTQ4ODYt+TMyYS0wMmUwOWQ1/mIwNjc=", "secret-generic"},
    {R"("credentials" : "0afae57f3ccfd9d7f5767067bc48b30f719e271ba470488056e37ab35d4b6506")",
     SecretKind::GenericAssignment, "0afae57f3ccfd9d7f5767067bc48b30f719e271ba470488056e37ab35d4b6506",
     "secret-generic"},
    {R"("client_secret" : "6da89121079f83b2eb6acccf8219ea982c3d79bccc3e9c6a85856480661f8fde",)",
     SecretKind::GenericAssignment, "6da89121079f83b2eb6acccf8219ea982c3d79bccc3e9c6a85856480661f8fde",
     "secret-generic"},
    {R"( utils.GetEnvOrDefault("api_token", "dafa7817-e246-48f3-91a7-e87653d587b8"))", SecretKind::GenericAssignment,
     "dafa7817-e246-48f3-91a7-e87653d587b8", "secret-generic"},
    {R"(genericToken := "CLOJARS_34bf0e88955ff5a1c328d6a7491acc4f48e865a7b8dd4d70a70749037443")",
     SecretKind::GenericAssignment, "CLOJARS_34bf0e88955ff5a1c328d6a7491acc4f48e865a7b8dd4d70a70749037443",
     "secret-generic"},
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

// Lines no secret rule reports, kind by kind.
const std::vector<std::string> kNotSecrets = {
    // gitleaks aws.go: filler, the documented example key, lower case, a word.
    "key = AKIAXXXXXXXXXXXXXXXX",
    "aws_access_key: AKIAIOSFODNN7EXAMPLE",
    "msgstr \"Näytä asiakirjamallikansio.\"",
    "TODAYINASIAASACKOFRICEFELLOVER",
    "aws_secret_access_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
    "AKIAIOSFODNN7EXAMPLEX is one character too long",
    "xAKIAIOSFODNN7EXAMPLE starts inside a word",
    // gitleaks github.go, gitlab.go
    "ghp_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
    "github_pat_xxxxxxxxxxxxxxxxxxxxxx_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
    "ghs_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
    "glpat-XXXXXXXXXXX-XXXXXXXX",
    "ghp_tooShort",
    // gitleaks slack.go
    "xoxb-xxxxxxxxx-xxxxxxxxxx-xxxxxxxxxxxx",
    "xoxb-xxx",
    "xoxb-12345-abcd234",
    "xoxb-xoxb-my-bot-token",
    R"("token1": "xoxp-1234567890")",
    R"("token2": "xoxp-XXXXXXXXXX-XXXXXXXXXX-XXXXXXXXXXX-XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX")",
    R"("token3": "xoxp-1234-1234-1234-4ddbc191d40ee098cbaae6f3523ada2d")",
    R"("token4": "xoxp-572370529330-573807301142-572331691188-####################")",
    "xoxb-Slack_BOT_TOKEN",
    "https://github.com/xoxa-nyc/xoxa-nyc.github.io/blob/master/README.md",
    // Slack's documentation webhook.
    "https://hooks.slack.com/services/T00000000/B00000000/XXXXXXXXXXXXXXXXXXXXXXXX",
    // gitleaks gcp.go: text around the key, little entropy, upper case, Firebase's sample keys.
    "GWw4hjABFzZCGiRpmlDyDdo87Jn9BN9THUA47muVRNunLxsa82tMAdvmrhOqNkRKiYMEAFbTJAIzaTesb6Tscfcni8vIpWZqNCXFDFslJtVSvFDq",
    "AIzaTesb6Tscfcni8vIpWZqNCXFDFslJtVSvFDqabcd123",
    R"(apiKey: "AIzaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa")",
    "AIZASYCO2CXRMC9ELSKLHLHRMBSWDEVEDZTLO2O",
    "AIzaSyabcdefghijklmnopqrstuvwxyz1234567",
    "AIzaSyAnLA7NfeLquW1tJFpx_eQCxoX-oo6YyIs",
    // gitleaks anthropic.go: too short, wrong suffix; a made-up key (runs of the alphabet) it counts as live.
    "sk-ant-api03-abc123xyz-456def789ghij-klmnopqrstuvwx-3456yza789bcde-1234fghijklmnopby56aaaogaopaaaabc123xyzAA",
    "sk-ant-api03-abc123xyz-456de-klMnopqrstuvwx-3456yza789bcde-1234fghijklmnopAA",
    "sk-ant-api03-abc123xyz-456def789ghij-klmnopqrstuvwx-3456yza789bcde-1234fghijklmnopby56aaaogaopaaaabc123xyzBB",
    // gitleaks stripe.go; Stripe's own documentation key.
    R"(nonMatchingToken := "task_test_KWF8ZM1mXK5aqMDOmH8yTAnhbXHzi0")",
    R"(Stripe.api_key = "sk_test_4eC39HqLyjWDarjtT1zdp7dc")",
    // gitleaks privatekey.go: an empty block; a header alone.
    "-----BEGIN OPENSSH PRIVATE KEY----------END OPENSSH PRIVATE KEY-----",
    "-----BEGIN PUBLIC KEY-----",
    // JSON web tokens: jwt.io's sample, a header alone, parts too short.
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIiwiaWF0IjoxNTE2MjM5MDIyfQ."
    "SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c",
    "eyJhbGciOiJIUzI1NiJ9 is a header alone",
    "eyJ0eXAiOiJKV1QifQ.eyJzdWIiOiIxIn0.c2lnbmF0dXJl has no algorithm",
    // Addresses: references, placeholders, documentation hosts, weak local passwords.
    "postgres://user:${DB_PASSWORD}@db/app",
    "postgres://postgres:postgres@localhost:5432/app",
    "redis://:changeme@redis:6379/0",
    "https://admin:Zx8pQ2mW9vL4@example.com/login",
    "git clone git@github.com:org/repo.git",
    "https://user@example.com/path has no password",
    // Generic assignments: references kept elsewhere.
    R"(password = "${var.db_password}")",
    R"(token: "{{ vault_api_token }}")",
    R"(password: "{{ lookup('env', 'DB_PASSWORD') }}")",
    R"(secret_key = var.secret_access_key_value)",
    R"(api_key = os.environ["SERVICE_API_KEY"])",
    R"(api_key = os.environ.get("SERVICE_API_KEY_VALUE_NAME"))",
    R"(token: process.env.GITHUB_TOKEN_FOR_RELEASES)",
    R"(password = ENV["DATABASE_PASSWORD"])",
    R"(secret_string = data.aws_secretsmanager_secret_version.db.secret_string)",
    R"(client_secret: vault:secret/data/app#client_secret)",
    R"(password=$DB_PASSWORD_FROM_THE_ENVIRONMENT)",
    R"("password": "%(db_password_from_config)s")",
    R"(password: !vault |)",
    R"(secret = "arn:aws:secretsmanager:us-east-1:123456789012:secret:prod/db-AbCdEf")",
    R"(secret: "projects/my-project/secrets/db-password/versions/latest")",
    R"(key_file = "/etc/ssl/private/server-2024.key")",
    R"(private_key = "keys/deploy_2024_rsa.pem")",
    R"(token_env = "GITHUB_ACTIONS_RUNTIME_TOKEN")",
    R"(if password == "Zx8pQ2mW9vL4tR7yB1nK6hJ3":)",
    // Generic assignments: placeholders, masked values, low entropy.
    R"(api_key = "changeme")",
    R"(api_key = "your-api-key-here")",
    R"(password = "REPLACE_ME")",
    R"(token = "<your token here>")",
    R"(client_secret = "************************")",
    R"(api_key = "sk-...abcd")",
    R"(password = "dummy-password-1234")",
    R"(secret_key = "test-secret-key-12345")",
    R"(auth_token = "xxxxxxxxxxxxxxxxxxxxxxxx")",
    R"(password: aaaaaaaaaaaaaaaaaaaaaaaa)",
    R"(password = "SuperSecretPasswordForAll")",
    R"(password = "hunter22")",
    // gitleaks generic.go: names that are not secrets.
    R"("accessor":"rA1wk0Y45YCufyfq",)",
    "report_access_id: e8e4df51-2054-49b0-ab1c-516ac95c691d",
    R"(accessibilityYesOptionId = "0736f5ef-7e88-499a-80cc-90c85d2a5180")",
    R"(this.ultraPictureBox1.Name = "ultraPictureBox1";)",
    R"(author = "james.fake@ymail.com",)",
    "withCredentials([usernamePassword(credentialsId: '29f63271-dc2f-4734-8221-5b31b5169bac', usernameVariable: "
    "'USERNAME', passwordVariable: 'PASSWORD')]) {",
    R"(  "credentialId": "B9mTcFSck2LzJO2S3ols63",)",
    "dev.credentials.url=dev-lb1.api.f4ke.com:5215",
    R"(keyword: "Befaehigung_P2")",
    R"(public_key = "9Cnzj4p4WGeKLs1Pt8QuKUpRKfFLfRYC9AIKjbJTWit")",
    "primaryKey=Qzq8Eks0gTADaNBQVyEYc4nYBP7Lc8jy",
    "foreignKey=Qzq8Eks0gTADaNBQVyEYc4nYBP7Lc8jy",
    "key_down_event=Qzq8Eks0gTADaNBQVyEYc4nYBP7Lc8jy",
    "issuerKeyHash=Qzq8Eks0gTADaNBQVyEYc4nYBP7Lc8jy",
    "IceSSL.KeyFile=s_rsa1024_priv.pem",
    R"("bucket_key": "SalesResults-1.2")",
    R"(<entry key="jetbrains.mps.v8_elimination" value="executed" />)",
    R"(                                "key_name": "prod5zyxlmy-cmk",)",
    R"(                                "kms_key_id": "555ea4a3-d53a-4412-9c66-3a7cb667b0d6",)",
    R"(	"key_vault_name": "web21prqodx24021",)",
    R"(const validKeyChars = "0123456789abcdefghijklmnopqrstuvwxyz_-.")",
    R"(const keyStr = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")",
    R"(pub const SN_id_Gost28147_89_None_KeyMeshing = "id-Gost28147-89-None-KeyMeshing")",
    R"(LLM_SECRET_NAME = "NEXUS-GPT4-API-KEY")",
    "  <UserSecretsId>79a3edd0-2092-40a2-a04d-dcb46d5ca9ed</UserSecretsId>",
    "    access_token_url='https://github.com/login/oauth/access_token',",
    R"(publicToken = "9Cnzj4p4WGeKLs1Pt8QuKUpRKfFLfRYC9AIKjbJTWit")",
    "csrf-token=Mj2qykJO5rELyHgezQ69nzUX0i3OH67V7+V4eUrLfpuyOuxmiW9rhROG/Whikle15syazJOkrjJa3U2AbhIvUw==",
    R"(notes            = "Maven - io.jsonwebtoken:jjwt-jackson-0.11.2")",
    R"(clientId = "73082700-1f09-405b-80d0-3131bfd6272d")",
    "o.keySelector=n,o.haKey=!1,",
    R"(auth_url = "https://login.example.com/oauth2/v2/authorize")",
};

TEST(SecretScanner, LeavesExamplesPlaceholdersReferencesAndOtherNamesAlone) {
  for (const auto& line : kNotSecrets) EXPECT_TRUE(rules::findSecrets(line).empty()) << line;
}

TEST(SecretScanner, GenericAssignmentsFireOnNamesThatSaySecretOnly) {
  const std::string value = "Qzq8Eks0gTADaNBQVyEYc4nYBP7Lc8jy";
  for (const char* name :
       {"password", "passwd", "pwd", "db_pass", "passphrase", "secret", "token", "api_key", "apikey", "API-KEY",
        "apiKey", "x-api-key", "private_key", "privateKey", "client_secret", "clientSecret", "credentials", "creds",
        "auth_token", "authToken", "AWS_SECRET_ACCESS_KEY", "access_key_secret", "secret_key_base", "refresh_token",
        "SESSION_TOKEN", "signing_key", "oauth2_token", "mySecretString", "some_api_token_123", "key"}) {
    const auto line = std::string(name) + " = \"" + value + "\"";
    const auto found = rules::findSecrets(line);
    ASSERT_EQ(found.size(), 1u) << line;
    EXPECT_EQ(found[0].kind, SecretKind::GenericAssignment) << line;
  }
  for (const char* name :
       {"user_id", "secret_id", "key_id", "secret_name", "token_name", "secret_arn", "token_path", "key_file",
        "auth_url", "token_url", "token_type", "key_type", "key_length", "secret_size", "public_key", "publicKey",
        "pubkey", "kms_key_id", "kmsKeyId", "key_name", "key_pair", "keypair", "csrf_token", "xsrfToken",
        "token_endpoint", "sort_key", "primary_key", "partition_key", "s3_key", "object_key", "cache_key",
        "idempotency_key", "next_page_token", "secret_version", "password_hash", "key_alias", "secretKeyRef",
        "password_min_length", "tokenizer", "monkey", "author", "keyword", "max_tokens"}) {
    const auto line = std::string(name) + " = \"" + value + "\"";
    EXPECT_TRUE(rules::findSecrets(line).empty()) << line;
  }
}

TEST(SecretAllowList, TellsExamplesFromReferencesFromValues) {
  using rules::AllowReason;
  const std::vector<std::pair<std::string, AllowReason>> cases = {
      {"AKIAIOSFODNN7EXAMPLE", AllowReason::Example},
      {"wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", AllowReason::Example},
      {"xxxxxxxxxxxxxxxx", AllowReason::Example},
      {"0000000000000000", AllowReason::Example},
      {"***", AllowReason::Example},
      {"<your-key>", AllowReason::Example},
      {"changeme", AllowReason::Example},
      {"sk-\xE2\x80\xA6" "abcd", AllowReason::Example},
      {"Placeholder123", AllowReason::Example},
      {"${DB_PASSWORD}", AllowReason::Reference},
      {"{{ vault_db_password }}", AllowReason::Reference},
      {"$API_TOKEN", AllowReason::Reference},
      {"$(cat /run/secrets/token)", AllowReason::Reference},
      {"%(password)s", AllowReason::Reference},
      {"%API_KEY%", AllowReason::Reference},
      {"vault:secret/data/app", AllowReason::Reference},
      {"arn:aws:kms:eu-west-1:123456789012:key/0a1b2c3d", AllowReason::Reference},
      {"ENC[AES256_GCM,data:Tr0ub4dor,iv:abc]", AllowReason::Reference},
      {"/run/secrets/db_password", AllowReason::Reference},
      {"C:\\secrets\\key.pem", AllowReason::Reference},
      {"certs/client.p12", AllowReason::Reference},
      {"sg-0123456789abcdef0", AllowReason::Reference},
      {"MY_API_TOKEN", AllowReason::Reference},
      {"Qzq8Eks0gTADaNBQVyEYc4nYBP7Lc8jy", AllowReason::None},
      {"$2b$12$Zx8pQ2mW9vL4tR7yB1nK6hJ3", AllowReason::None},  // a hash, not a variable
  };
  for (const auto& [value, reason] : cases) EXPECT_EQ(rules::allowListed(value, true), reason) << value;
  EXPECT_EQ(rules::allowListed("var.db_password", false), AllowReason::Reference);
  EXPECT_EQ(rules::allowListed("settings.auth.token", true), AllowReason::Example);  // quoted: text, and words alone
}

// ---- Private keys: a block fires only with a real body.

// Three base64 lines of random bytes: the body of a real key, as far as a
// scanner can tell.
const std::string kKeyBody =
    "yGpXNyzCl8duWsVKXjBkN1W3jiD8gY7hDu1g++rERTQNFLC22z4nTooGdxsQ3Du2\n"
    "T6nj2xbNQyu4twUeXqP8s9w2aeJf4rZKx3Uus9FZmSEXTg7Tbn2jQs7RBRkEC6Dq\n"
    "mRVxWE+mcV2rXZKnsbtDyNgjbh71tHkCRnfcYj7pW2V8irOHGj105cT4kLMp0Ogr\n";

TEST(SecretRules, APrivateKeyFiresOnceOnItsHeaderWithTheBlockAsScope) {
  const auto findings = reviewFile(addedFile("deploy/id_rsa",
                                             "# deploy key\n"
                                             "-----BEGIN RSA PRIVATE KEY-----\n"
                                             "Proc-Type: 4,ENCRYPTED\n"
                                             "DEK-Info: AES-128-CBC,3F17F5316E2BAC89\n"
                                             "\n" +
                                                 kKeyBody + "-----END RSA PRIVATE KEY-----\n"),
                                   kGeneric);
  ASSERT_EQ(summarize(findings), (std::vector<Found>{{"secret-private-key", 2, Severity::High}}));
  EXPECT_EQ(findings[0].scopeFirstLine, 2);
  EXPECT_EQ(findings[0].scopeLastLine, 9);

  // In a YAML value, indented, and as a PGP block with its checksum line (gitleaks privatekey.go's shape).
  const auto yaml = reviewFile(addedFile("values.yaml",
                                         "tls:\n"
                                         "  key: |\n"
                                         "    -----BEGIN PGP PRIVATE KEY BLOCK-----\n"
                                         "    " + kKeyBody.substr(0, 65) + "    =8xQN\n"
                                         "    -----END PGP PRIVATE KEY BLOCK-----\n"),
                               kGeneric);
  EXPECT_EQ(summarize(yaml), (std::vector<Found>{{"secret-private-key", 3, Severity::High}}));
}

TEST(SecretRules, AnEmptyOrPlaceholderPrivateKeyBlockDoesNotFire) {
  for (const std::string& body : std::vector<std::string>{
           "",
           "anything\n",  // gitleaks privatekey.go
           "...\n",
           "<your private key here>\n",
           "MIIE...\n",
           "MIIEpAIBAAKCAQEA3Tz2mr7SZiAMfQyuvBjM2Y\n",  // too short to be a key
           std::string(64, 'A') + "\n" + std::string(64, 'A') + "\n",
           "yGpXNyzCl8duWsVKXjBkN1W3jiD8gY7hDu1g++rERTQNFLC22z4nTooGdxsQ3Du2\n...\n",
           "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n"
           "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n",
       }) {
    const auto text = "-----BEGIN PRIVATE KEY-----\n" + body + "-----END PRIVATE KEY-----\n";
    EXPECT_TRUE(reviewFile(addedFile("key.pem", text), kGeneric).empty()) << text;
  }
}

TEST(SecretRules, AddedHeaderReadsTheBodyInTheReviewedFile) {
  // Only the header is added; the body was already there.
  std::string marked = "+-----BEGIN EC PRIVATE KEY-----\n";
  for (const auto line : rules::splitLines(kKeyBody)) marked += " " + std::string(line) + "\n";
  marked += " -----END EC PRIVATE KEY-----\n";
  EXPECT_EQ(summarize(reviewFile(changedFile("ec.pem", marked), kGeneric)),
            (std::vector<Found>{{"secret-private-key", 1, Severity::High}}));
}

// ---- Masking hides at least what the rules report.

TEST(Masking, HidesEveryValueTheRulesReport) {
  std::vector<std::string> lines;
  for (const auto& c : kSecrets) lines.push_back(c.line);
  lines.insert(lines.end(), kNotSecrets.begin(), kNotSecrets.end());
  for (const auto& line : lines) {
    const auto masked = rules::maskSecrets(line);
    for (const auto& match : rules::findSecrets(line)) {
      const auto value = line.substr(match.begin, match.end - match.begin);
      EXPECT_TRUE(value.size() < 8 || masked.find(value) == std::string::npos) << line << "\n" << masked;
    }
  }
}

TEST(Masking, AlsoHidesDoubtfulValuesButNotReferences) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // Examples and weak values are masked all the same: harmless, and safer.
      {"aws_access_key_id = AKIAIOSFODNN7EXAMPLE", "aws_access_key_id = AKIA…"},
      {R"(password = "hunter22")", R"(password = "…")"},
      {"db: postgres://app:hunter22@localhost/app", "db: postgres://app:…@localhost/app"},
      {"xoxb-12345-abcd234567", "xoxb…"},
      // References hold no secret: a model needs to see them.
      {R"(password = "${DB_PASSWORD}")", R"(password = "${DB_PASSWORD}")"},
      {"token: process.env.GITHUB_TOKEN", "token: process.env.GITHUB_TOKEN"},
      {R"(key_name = "deploy-2024")", R"(key_name = "deploy-2024")"},
  };
  for (const auto& [line, masked] : cases) EXPECT_EQ(rules::maskSecrets(line), masked) << line;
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

// ---- Findings.

TEST(SecretScanner, FindsEverySecretOfALineOnceAndInOrder) {
  const std::string line = "AKIAIOUHFB3XAFEPWZWD token=ghp_Cokgss5nzXMNClep6ujl0ZNUbBrkLviYIkuI AKIALALEMEL33243OLIB";
  const auto found = rules::findSecrets(line);
  ASSERT_EQ(found.size(), 3u);  // the token is not also a generic assignment
  EXPECT_EQ(found[0].kind, SecretKind::AwsAccessKey);
  EXPECT_EQ(found[1].kind, SecretKind::GitHubToken);
  EXPECT_EQ(found[2].begin, line.size() - 20);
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
  const auto findings = reviewFile(changedFile("a.env", " OLD=AKIAIOUHFB3XAFEPWZWD\n+NEW=1\n"), kGeneric);
  EXPECT_TRUE(findings.empty());
}

TEST(SecretRules, SeverityIsHighOnlyForLiveLookingKeysOfAWellKnownFormat) {
  // High: a live key of a known vendor's format. Medium: a test-mode key, a
  // token that may be a sample (JWT), a webhook that can only post, a
  // password in an address, a generic assignment.
  const auto findings = reviewFile(addedFile("keys.txt",
                                             "sk_live_CPIa01zurFuqAEL7T7PFdy5o\n"
                                             "sk_test_00o53mmQyB2G4yvLWInNMTUx\n"
                                             "api_key = \"Kzjvyp4uojv5bEFoOklEwbKO\"\n"
                                             "AKIAIOUHFB3XAFEPWZWD\n"
                                             "Bearer eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJhIjoxLCJiIjoyLCJjIjozfQ."
                                             "hxhGCCCmGV9nT1slief1WgEsOsfdnlVizNrODxfh1M8\n"
                                             "https://hooks.slack.com/services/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\n"
                                             "postgres://admin:S3cr3tPassw0rd@db.internal/app\n"),
                                   kGeneric);
  EXPECT_EQ(summarize(findings), (std::vector<Found>{{"secret-stripe-key", 1, Severity::High},
                                                     {"secret-stripe-test-key", 2, Severity::Medium},
                                                     {"secret-generic", 3, Severity::Medium},
                                                     {"secret-aws-access-key", 4, Severity::High},
                                                     {"secret-jwt", 5, Severity::Medium},
                                                     {"secret-slack-webhook", 6, Severity::Medium},
                                                     {"secret-url-credentials", 7, Severity::Medium}}));
}

TEST(SecretRules, EveryRowNamesTheGitleaksRulesOfItsKind) {
  for (const auto& rule : rules::ruleCatalogue()) {
    if (rule.family != rules::RuleFamily::Secrets || rule.id == "secret-url-credentials") continue;
    EXPECT_FALSE(rule.knownAs.gitleaks.empty()) << rule.id;
  }
}

}  // namespace
