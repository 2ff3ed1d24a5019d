#include "service/core/rules/secret_allow_list.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "service/core/rules/line_text.hpp"

namespace kestrelwood::rules {
namespace {

bool startsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view prefix) { return text.starts_with(prefix); });
}

bool endsWithAny(std::string_view text, std::initializer_list<std::string_view> suffixes) {
  return std::any_of(suffixes.begin(), suffixes.end(), [&](std::string_view suffix) { return text.ends_with(suffix); });
}

// Keys published in vendors' documentation and SDK sources as examples.
// Those spelled with "EXAMPLE" (AWS's access key and secret key) need no
// entry: every value holding that word is an example.
constexpr std::array<std::string_view, 20> kPublishedExamples = {
    // Stripe's documentation test keys.
    "sk_test_4eC39HqLyjWDarjtT1zdp7dc",
    "sk_test_BQokikJOvBiI2HlWgH4olfQ2",
    // The signature of jwt.io's sample token ("John Doe").
    "SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c",
    // Sample Google API keys in the Firebase SDKs' sources and tests.
    "AIzaSyAnLA7NfeLquW1tJFpx_eQCxoX-oo6YyIs",
    "AIzaSyCkEhVjf3pduRDt6d1yKOMitrUEke8agEM",
    "AIzaSyDMAScliyLx7F0NPDEJi1QmyCgHIAODrlU",
    "AIzaSyD3asb-2pEZVqMkmL6M9N6nHZRR_znhrh0",
    "AIzayDNSXIbFmlXbIE6mCzDLQAqITYefhixbX4A",
    "AIzaSyAdOS2zB6NCsk1pCdZ4-P6GBdi_UUPwX7c",
    "AIzaSyASWm6HmTMdYWpgMnjRBjxcQ9CKctWmLd4",
    "AIzaSyANUvH9H9BsUccjsu2pCmEkOPjjaXeDQgY",
    "AIzaSyA5_iVawFQ8ABuTZNUdcwERLJv_a_p4wtM",
    "AIzaSyA4UrcGxgwQFTfaI3no3t7Lt1sjmdnP5sQ",
    "AIzaSyDSb51JiIcB6OJpwwMicseKRhhrOq1cS7g",
    "AIzaSyBF2RrAIm4a0mO64EShQfqfd2AFnzAvvuU",
    "AIzaSyBcE-OOIbhjyR83gm4r2MFCu4MJmprNXsw",
    "AIzaSyB8qGxt4ec15vitgn44duC5ucxaOi4FmqE",
    "AIzaSyA8vmApnrHNFE0bApF4hoZ11srVL_n0nvY",
    // GitHub's documentation token.
    "ghp_16C7e42F292c6912E7710c838347Ae178B4a",
    // Slack's documentation webhook path.
    "T00000000/B00000000/",
};

/// Six or more of the same letter or digit in a row, or seven counting up
/// (`abcdefg`, `3456789`): never in a random token of these lengths (the
/// odds are below one in a million), always in filler and made-up keys.
bool hasFillerRun(std::string_view text) {
  constexpr std::size_t kSameRun = 6, kCountingRun = 7;
  std::size_t same = 0, counting = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool alnum = isAsciiAlnum(text[i]);
    same = alnum && i > 0 && text[i] == text[i - 1] ? same + 1 : 1;
    counting = alnum && i > 0 && isAsciiAlnum(text[i - 1]) && text[i] == text[i - 1] + 1 ? counting + 1 : 1;
    if (alnum && (same >= kSameRun || counting >= kCountingRun)) return true;
  }
  return false;
}

bool allOf(std::string_view text, bool (*test)(char)) { return std::all_of(text.begin(), text.end(), test); }

/// `$NAME`, `${...}`, `$(command)`, `%NAME%`, `%(name)s`, `@NAME@`, a YAML
/// tag (`!vault`, `!Ref`), templates (`{{ }}`, `{% %}`, `<% %>`, `#{}`).
bool isInterpolation(std::string_view value) {
  if (containsAny(value, {"${", "{{", "{%", "<%", "#{", "$("})) return true;
  if (value.front() == '$' && value.size() > 1 && allOf(value.substr(1), isWordChar)) return true;
  if (startsWithAny(value, {"$env:", "$ENV{", "%("})) return true;
  if (value.size() > 2 && value.front() == '%' && value.back() == '%') return true;
  if (value.size() > 2 && value.front() == '@' && value.back() == '@') return true;
  return value.front() == '!';
}

/// A secret manager's or vault's address of the secret, an ARN, a URL.
bool isStoreReference(std::string_view value, std::string_view lower) {
  return value.find("://") != std::string_view::npos || value.starts_with("ENC[") ||
         startsWithAny(lower, {"vault:", "arn:", "ssm:", "secretsmanager:", "secretmanager:", "keyvault:", "akv:",
                               "aws-secretsmanager:", "gcp-secret:", "env:"});
}

/// A path to a file, or a slash-separated resource name in lower case
/// (`projects/p/secrets/db/versions/latest`, `secret/data/app`): random
/// text with slashes, such as base64, always mixes cases.
bool isPath(std::string_view value, std::string_view lower) {
  if (startsWithAny(value, {"/", "./", "../", "~/", "\\\\"})) return true;
  if (value.size() > 2 && isAsciiAlnum(value[0]) && value[1] == ':' && value[2] == '\\') return true;  // C:\...
  if (endsWithAny(lower, {".pem", ".key", ".crt", ".cer", ".p12", ".pfx", ".jks", ".keystore", ".json", ".yaml", ".yml",
                          ".txt", ".env", ".pub", ".gpg", ".asc", ".der"}))
    return true;
  if (value.find('/') == std::string_view::npos) return false;
  return std::all_of(value.begin(), value.end(), [](char c) {
    return isAsciiLower(c) || isAsciiDigit(c) || c == '/' || c == '-' || c == '_' || c == '.';
  });
}

/// `sg-0123abcd`, `key-0a1b2c3d4e5f`, `i-0123456789abcdef0`: a cloud resource id.
bool isResourceId(std::string_view value) {
  const auto dash = value.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash > 8) return false;
  const auto prefix = value.substr(0, dash), rest = value.substr(dash + 1);
  return allOf(prefix, isAsciiLower) && rest.size() >= 8 && rest.size() <= 17 &&
         allOf(rest, [](char c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f'); });
}

/// Code, not text: an identifier with separators (`SOME_NAME`, `some-name`)
/// or, unquoted, a dotted name (`var.db_password`, `process.env.TOKEN`).
bool isCodeName(std::string_view value, bool quoted) {
  const bool identifierLike = std::all_of(
      value.begin(), value.end(), [](char c) { return isAsciiUpper(c) || isAsciiLower(c) || c == '_' || c == '-'; });
  if (identifierLike && value.find_first_of("_-") != std::string_view::npos) return true;
  if (quoted || value.find('.') == std::string_view::npos) return false;
  bool segmentStart = true;
  for (char c : value) {
    if (c == '.') {
      segmentStart = true;
      continue;
    }
    if (segmentStart && !(isAsciiUpper(c) || isAsciiLower(c) || c == '_')) return false;
    if (!isWordChar(c)) return false;
    segmentStart = false;
  }
  return true;
}

/// Words that mark a value written for people to replace, and the marks of
/// a value already masked.
bool isPlaceholderText(std::string_view value, std::string_view lower) {
  if (containsAny(lower, {"example",  "sample",  "dummy", "placeholder", "changeme", "change_me", "change-me",
                          "changeit", "replace", "your",  "fake",        "mock",     "test",      "todo",
                          "redacted", "insert",  "here",  "secret",      "password", "passwd"}))
    return true;
  if (containsAny(value, {"***", "...", "\xE2\x80\xA6"})) return true;  // "…"
  if (value.front() == '<' && value.back() == '>') return true;
  return isOneOf(lower, {"true", "false", "null", "none", "nil", "undefined", "empty", "token", "key"});
}

}  // namespace

bool isExampleToken(std::string_view token) {
  const auto lower = lowerAscii(token);
  if (containsAny(lower, {"example", "xxxx"}) || hasFillerRun(token)) return true;
  return std::any_of(kPublishedExamples.begin(), kPublishedExamples.end(),
                     [&](std::string_view example) { return token.find(example) != std::string_view::npos; });
}

AllowReason allowListed(std::string_view value, bool quoted) {
  if (value.empty()) return AllowReason::Example;
  const auto lower = lowerAscii(value);
  if (isInterpolation(value) || isStoreReference(value, lower) || isPath(value, lower) || isResourceId(value) ||
      isCodeName(value, quoted))
    return AllowReason::Reference;
  if (isExampleToken(value) || isPlaceholderText(value, lower)) return AllowReason::Example;
  // Letters alone (and `_.-`): a word or a phrase, not generated text.
  if (std::all_of(value.begin(), value.end(),
                  [](char c) { return isAsciiUpper(c) || isAsciiLower(c) || c == '_' || c == '.' || c == '-'; }))
    return AllowReason::Example;
  return AllowReason::None;
}

}  // namespace kestrelwood::rules
