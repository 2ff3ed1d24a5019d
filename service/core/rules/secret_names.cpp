#include "service/core/rules/secret_names.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <string>
#include <vector>

#include "service/core/rules/line_text.hpp"

namespace kestrelwood::rules {
namespace {

/// Longer runs are not variable names; reading them as words would only cost.
constexpr std::size_t kMaxNameLength = 120;

/// The name's words in lower case: split at anything but letters and
/// digits, between a lower-case letter and a capital (`clientSecret`),
/// before the capital that starts a word after an acronym (`APIKey`), and
/// after digits (`2fa`); `s3` and `oauth2` stay whole.
std::vector<std::string> wordsOf(std::string_view name) {
  std::vector<std::string> words;
  std::string word;
  const auto flush = [&] {
    if (!word.empty()) words.push_back(std::move(word));
    word.clear();
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (!isAsciiAlnum(c)) {
      flush();
      continue;
    }
    if (i > 0 && isAsciiAlnum(name[i - 1])) {
      const char previous = name[i - 1];
      const bool lowerToUpper = isAsciiUpper(c) && (isAsciiLower(previous) || isAsciiDigit(previous));
      const bool acronymEnds =
          isAsciiUpper(c) && isAsciiUpper(previous) && i + 1 < name.size() && isAsciiLower(name[i + 1]);
      const bool digitToLetter = !isAsciiDigit(c) && isAsciiDigit(previous);
      if (lowerToUpper || acronymEnds || digitToLetter) flush();
    }
    word += toLowerAscii(c);
  }
  flush();
  return words;
}

bool isNumber(std::string_view word) {
  return std::all_of(word.begin(), word.end(), [](char c) { return isAsciiDigit(c); });
}

enum class WordHint { None, Key, Secret };

WordHint hintOf(std::string_view word) {
  if (isOneOf(word, {"key", "keys"})) return WordHint::Key;
  if (isOneOf(word, {"pwd", "pass", "cred", "creds", "auth", "apikey", "apikeys"})) return WordHint::Secret;
  if (isOneOf(word, {"tokenizer", "tokenize", "tokenized", "tokenization", "detokenize", "secretary"}))
    return WordHint::None;
  if (containsAny(word, {"password", "passwd", "passphrase", "secret", "token", "credential", "apikey", "privatekey",
                         "accesskey", "secretkey", "authkey", "signingkey", "masterkey", "encryptionkey"}))
    return WordHint::Secret;
  return WordHint::None;
}

/// Last words that make the name about a secret, not the secret itself.
bool describesTheSecret(std::string_view word) {
  return isOneOf(
      word,
      {"id",        "ids",       "identifier",  "uuid",      "guid",       "name",        "names",      "arn",
       "arns",      "path",      "paths",       "file",      "files",      "filename",    "filepath",   "dir",
       "directory", "folder",    "url",         "uri",       "urls",       "endpoint",    "host",       "hostname",
       "port",      "type",      "types",       "kind",      "length",     "len",         "size",       "count",
       "limit",     "max",       "min",         "version",   "format",     "prefix",      "suffix",     "header",
       "field",     "param",     "parameter",   "env",       "var",        "variable",    "label",      "alias",
       "ref",       "reference", "hint",        "regex",     "pattern",    "location",    "region",     "mode",
       "usage",     "algorithm", "alg",         "ttl",       "timeout",    "expiry",      "expiration", "expires",
       "expire",    "at",        "lifetime",    "duration",  "rotation",   "description", "enabled",    "required",
       "provider",  "store",     "vault",       "index",     "list",       "option",      "options",    "hash",
       "digest",    "checksum",  "fingerprint", "user",      "username",   "login",       "email",      "owner",
       "policy",    "role",      "scope",       "scopes",    "audience",   "issuer",      "method",     "scheme",
       "strategy",  "backend",   "source",      "manager",   "table",      "column",      "input",      "placeholder",
       "prompt",    "rule",      "rules",       "validator", "validation", "strength",    "error",      "message",
       "text",      "title",     "help",        "selector",  "button",     "attribute",   "property",   "pair",
       "pairs",     "ring",      "board",       "code",      "event",      "press",       "pressed",    "up",
       "down",      "left",      "right",       "storetype", "mesh",       "frame",       "word",       "class",
       "schema",    "template",  "mapping"});
}

/// Words before `key` or `token` that make it a key or token of another kind.
bool qualifiesAsNonSecret(std::string_view word) {
  return isOneOf(
      word,
      {"public",        "pub",       "csrf",    "xsrf",         "sort",       "primary",      "partition",   "range",
       "hash",          "foreign",   "s3",      "object",       "bucket",     "cache",        "idempotency", "dedup",
       "deduplication", "kms",       "schema",  "sequence",     "natural",    "hot",          "idx",         "index",
       "unique",        "composite", "row",     "lookup",       "map",        "dict",         "registry",    "i18n",
       "translation",   "next",      "page",    "continuation", "pagination", "cancellation", "cancel",      "sync",
       "lexer",         "parser",    "file",    "blob",         "gcs",        "group",        "react",       "list",
       "item",          "component", "message", "label",        "attribute",  "property",     "json",        "max",
       "num",           "total",     "input",   "output",       "prompt",     "completion",   "sorting",     "routing",
       "shard",         "grouping"});
}

}  // namespace

SecretName classifySecretName(std::string_view name) {
  if (name.size() > kMaxNameLength) return SecretName::None;
  auto words = wordsOf(name);
  while (!words.empty() && isNumber(words.back())) words.pop_back();
  if (words.empty()) return SecretName::None;

  // The last word that hints at a secret decides; its neighbours may undo it.
  std::size_t at = words.size();
  WordHint hint = WordHint::None;
  for (std::size_t i = words.size(); i-- > 0;) {
    hint = hintOf(words[i]);
    if (hint != WordHint::None) {
      at = i;
      break;
    }
  }
  if (hint == WordHint::None) return SecretName::None;
  if (at + 1 < words.size() && describesTheSecret(words.back())) return SecretName::None;
  if (at > 0 && qualifiesAsNonSecret(words[at - 1])) return SecretName::None;
  if (hint == WordHint::Key) {
    // `api_key`, `secret_key`, `private_key`, `access_key`: a secret; a
    // bare `key` is only a hint.
    const bool qualified =
        at > 0 &&
        (hintOf(words[at - 1]) == WordHint::Secret ||
         isOneOf(words[at - 1], {"api",     "private", "access",  "signing", "encryption", "master", "client",
                                 "app",     "license", "account", "shared",  "consumer",   "hmac",   "jwt",
                                 "session", "webhook", "storage", "service", "admin",      "root",   "ssh",
                                 "gpg",     "pgp",     "rsa",     "crypt",   "cipher",     "aes",    "deploy"}));
    return qualified ? SecretName::Secret : SecretName::KeyOnly;
  }
  return SecretName::Secret;
}

bool mayHoldSecretName(std::string_view line) {
  // One pass that tries a word only where its first two letters stand (one
  // table look-up per byte), instead of one search per word: most lines
  // hold none, and this runs on every added line.
  static constexpr std::array<std::string_view, 7> kWords = {"key", "secret", "token", "pass", "pwd", "cred", "auth"};
  const auto pair = [](char a, char b) {
    return static_cast<std::size_t>(static_cast<unsigned char>(a)) << 8 | static_cast<unsigned char>(b);
  };
  static const std::bitset<65536> kStarts = [&] {
    std::bitset<65536> starts;
    for (const auto word : kWords) starts.set(pair(word[0], word[1]));
    return starts;
  }();
  const auto wordAt = [&](std::size_t at, std::string_view word) {
    if (line.size() - at < word.size()) return false;
    for (std::size_t i = 2; i < word.size(); ++i)
      if (toLowerAscii(line[at + i]) != word[i]) return false;
    return true;
  };
  for (std::size_t at = 0; at + 3 <= line.size(); ++at) {
    const char first = toLowerAscii(line[at]), second = toLowerAscii(line[at + 1]);
    if (!kStarts[pair(first, second)]) continue;
    for (const auto word : kWords)
      if (word[0] == first && word[1] == second && wordAt(at, word)) return true;
  }
  return false;
}

}  // namespace kestrelwood::rules
