#include "service/core/rules/secret_scanner.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "service/core/rules/line_text.hpp"

namespace kestrelwood::rules {
namespace {

using CharTest = bool (*)(char);

bool isBase64UrlChar(char c) { return isAsciiAlnum(c) || c == '-' || c == '_'; }
bool isJwtChar(char c) { return isBase64UrlChar(c) || c == '.'; }
bool isBase32UpperChar(char c) { return isAsciiUpper(c) || (c >= '2' && c <= '7'); }
bool isWebhookPathChar(char c) { return isWordChar(c) || c == '/'; }
bool isSchemeChar(char c) { return isAsciiAlnum(c) || c == '+' || c == '.' || c == '-'; }

/// End of the run of `test` characters that starts at `from`.
std::size_t runEnd(std::string_view line, std::size_t from, CharTest test) {
  while (from < line.size() && test(line[from])) ++from;
  return from;
}

/// No character of the token's own alphabet right before it: a token never
/// starts inside a longer run, which also keeps each scan to its own run.
bool startsToken(std::string_view line, std::size_t pos, CharTest alphabet) {
  return pos == 0 || !alphabet(line[pos - 1]);
}

std::optional<SecretMatch> secret(SecretKind kind, std::size_t begin, std::size_t end) {
  return SecretMatch{kind, begin, end, false};
}

// ---- Well-known formats. Each matcher is called where its keyword starts.

std::optional<SecretMatch> matchAwsAccessKey(std::string_view line, std::size_t pos) {
  constexpr std::size_t kLength = 20;  // the 4-letter prefix and 16 base-32 characters
  if (!startsToken(line, pos, isAsciiAlnum) || pos + kLength > line.size()) return std::nullopt;
  for (std::size_t i = pos + 4; i < pos + kLength; ++i)
    if (!isBase32UpperChar(line[i])) return std::nullopt;
  if (pos + kLength < line.size() && isAsciiAlnum(line[pos + kLength])) return std::nullopt;
  return secret(SecretKind::AwsAccessKey, pos, pos + kLength);
}

/// A prefix, then a run of `alphabet` whose length lies in [minimum, maximum].
template <SecretKind kind, std::size_t prefix, std::size_t minimum, std::size_t maximum, CharTest alphabet,
          CharTest boundary>
std::optional<SecretMatch> matchPrefixedRun(std::string_view line, std::size_t pos) {
  if (!startsToken(line, pos, boundary)) return std::nullopt;
  const auto end = runEnd(line, pos + prefix, alphabet);
  const auto length = end - (pos + prefix);
  if (length < minimum || length > maximum) return std::nullopt;
  if (end < line.size() && boundary(line[end])) return std::nullopt;
  return secret(kind, pos, end);
}

std::optional<SecretMatch> matchSlackToken(std::string_view line, std::size_t pos) {
  // xoxb-, xoxp-, xoxa-, xoxr-, xoxs-, xoxe-
  if (pos + 5 > line.size() || std::string_view("bpears").find(line[pos + 3]) == std::string_view::npos ||
      line[pos + 4] != '-')
    return std::nullopt;
  return matchPrefixedRun<SecretKind::SlackToken, 5, 10, 400, isBase64UrlChar, isBase64UrlChar>(line, pos);
}

std::optional<SecretMatch> matchSlackWebhook(std::string_view line, std::size_t pos) {
  const auto begin = pos + std::string_view("hooks.slack.com/services/").size();
  const auto end = runEnd(line, begin, isWebhookPathChar);
  if (end - begin < 20) return std::nullopt;
  return secret(SecretKind::SlackWebhook, begin, end);
}

std::optional<SecretMatch> matchPrivateKey(std::string_view line, std::size_t pos) {
  // -----BEGIN [ALGORITHM ]PRIVATE KEY[ BLOCK]-----
  constexpr std::size_t kMaxAlgorithm = 40;
  std::size_t i = pos + std::string_view("-----BEGIN ").size();
  const std::size_t limit = std::min(line.size(), i + kMaxAlgorithm);
  std::size_t label = std::string_view::npos;
  for (std::size_t j = i; j < limit; ++j) {
    if (line.substr(j).starts_with("PRIVATE KEY")) {
      label = j;
      break;
    }
    if (!isAsciiUpper(line[j]) && !isAsciiDigit(line[j]) && line[j] != ' ') break;
  }
  if (label == std::string_view::npos) return std::nullopt;
  i = label + std::string_view("PRIVATE KEY").size();
  if (line.substr(i).starts_with(" BLOCK")) i += 6;
  if (!line.substr(i).starts_with("-----")) return std::nullopt;
  const auto bodyBegin = i + 5;
  const auto endMarker = findPrivateKeyEnd(line.substr(bodyBegin));
  if (endMarker == std::string_view::npos) return SecretMatch{SecretKind::PrivateKey, bodyBegin, line.size(), true};
  return secret(SecretKind::PrivateKey, bodyBegin, bodyBegin + endMarker);
}

std::optional<SecretMatch> matchJwt(std::string_view line, std::size_t pos) {
  if (!startsToken(line, pos, isJwtChar)) return std::nullopt;
  const auto end = runEnd(line, pos, isJwtChar);
  const auto token = line.substr(pos, end - pos);
  const auto firstDot = token.find('.');
  if (firstDot == std::string_view::npos || firstDot < 10) return std::nullopt;
  const auto secondDot = token.find('.', firstDot + 1);
  if (secondDot == std::string_view::npos || secondDot - firstDot - 1 < 10) return std::nullopt;
  if (!token.substr(firstDot + 1).starts_with("eyJ")) return std::nullopt;
  if (token.find('.', secondDot + 1) != std::string_view::npos) return std::nullopt;  // three parts exactly
  return secret(SecretKind::Jwt, pos, end);
}

std::optional<SecretMatch> matchStripeKey(std::string_view line, std::size_t pos) {
  const bool live = line.substr(pos + 3).starts_with("live_");
  if (!live && !line.substr(pos + 3).starts_with("test_")) return std::nullopt;
  auto found = matchPrefixedRun<SecretKind::StripeKey, 8, 10, 99, isAsciiAlnum, isWordChar>(line, pos);
  if (found && !live) found->kind = SecretKind::StripeTestKey;
  return found;
}

/// sk-ant-... (Anthropic), or sk-... holding the marker of OpenAI keys.
std::optional<SecretMatch> matchSkDashKey(std::string_view line, std::size_t pos) {
  if (!startsToken(line, pos, isBase64UrlChar)) return std::nullopt;
  const auto end = runEnd(line, pos + 3, isBase64UrlChar);
  const auto token = line.substr(pos, end - pos);
  if (token.starts_with("sk-ant-")) {
    if (token.size() < 7 + 32) return std::nullopt;
    return secret(SecretKind::AnthropicApiKey, pos, end);
  }
  if (token.size() < 40 || token.find("T3BlbkFJ") == std::string_view::npos) return std::nullopt;
  return secret(SecretKind::OpenAiApiKey, pos, end);
}

/// scheme://user:password@host, the password being the secret.
std::optional<SecretMatch> matchUrlCredentials(std::string_view line, std::size_t pos) {
  std::size_t schemeBegin = pos;
  while (schemeBegin > 0 && isSchemeChar(line[schemeBegin - 1])) --schemeBegin;
  if (schemeBegin == pos || !isAsciiAlnum(line[schemeBegin]) || isAsciiDigit(line[schemeBegin])) return std::nullopt;
  const auto userBegin = pos + 3;
  std::size_t at = userBegin;
  // The authority ends at any of these; a following "://" starts with ':' then '/', so scans never overlap.
  constexpr std::string_view kStops = "/?#@ \t\"'`<>\\";
  while (at < line.size() && kStops.find(line[at]) == std::string_view::npos) ++at;
  if (at >= line.size() || line[at] != '@' || at + 1 >= line.size()) return std::nullopt;
  if (!isAsciiAlnum(line[at + 1]) && line[at + 1] != '[') return std::nullopt;
  const auto colon = line.substr(userBegin, at - userBegin).find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto passwordBegin = userBegin + colon + 1;
  const auto password = line.substr(passwordBegin, at - passwordBegin);
  if (password.empty() || std::string_view("${<%").find(password.front()) != std::string_view::npos)
    return std::nullopt;
  if (password.find_first_not_of("*xX") == std::string_view::npos) return std::nullopt;
  const auto lower = lowerAscii(password);
  for (std::string_view placeholder : {"password", "passwd", "pass", "pwd", "secret", "changeme"})
    if (lower == placeholder) return std::nullopt;
  return secret(SecretKind::UrlCredentials, passwordBegin, at);
}

using Matcher = std::optional<SecretMatch> (*)(std::string_view, std::size_t);

struct KeywordMatcher {
  std::string_view keyword;
  Matcher match;
};

constexpr auto kGitHubClassic = matchPrefixedRun<SecretKind::GitHubToken, 4, 36, 36, isAsciiAlnum, isWordChar>;
constexpr auto kGitHubFineGrained = matchPrefixedRun<SecretKind::GitHubToken, 11, 40, 255, isWordChar, isWordChar>;
constexpr auto kGitLab = matchPrefixedRun<SecretKind::GitLabToken, 6, 20, 255, isBase64UrlChar, isBase64UrlChar>;
constexpr auto kGoogle = matchPrefixedRun<SecretKind::GoogleApiKey, 4, 35, 35, isBase64UrlChar, isBase64UrlChar>;
constexpr auto kNpm = matchPrefixedRun<SecretKind::NpmToken, 4, 36, 36, isAsciiAlnum, isWordChar>;
constexpr auto kPyPi = matchPrefixedRun<SecretKind::PyPiToken, 20, 50, 4096, isBase64UrlChar, isBase64UrlChar>;

const std::array<KeywordMatcher, 24> kKeywordMatchers = {{
    {"AKIA", matchAwsAccessKey},
    {"ASIA", matchAwsAccessKey},
    {"ABIA", matchAwsAccessKey},
    {"ACCA", matchAwsAccessKey},
    {"ghp_", kGitHubClassic},
    {"gho_", kGitHubClassic},
    {"ghu_", kGitHubClassic},
    {"ghs_", kGitHubClassic},
    {"ghr_", kGitHubClassic},
    {"github_pat_", kGitHubFineGrained},
    {"glpat-", kGitLab},
    {"xox", matchSlackToken},
    {"hooks.slack.com/services/", matchSlackWebhook},
    {"-----BEGIN ", matchPrivateKey},
    {"eyJ", matchJwt},
    {"sk_live_", matchStripeKey},
    {"rk_live_", matchStripeKey},
    {"sk_test_", matchStripeKey},
    {"rk_test_", matchStripeKey},
    {"AIza", kGoogle},
    {"sk-", matchSkDashKey},
    {"npm_", kNpm},
    {"pypi-AgEIcHlwaS5vcmc", kPyPi},
    {"://", matchUrlCredentials},
}};

// ---- Generic assignments.

constexpr std::array<std::string_view, 7> kSecretNameWords = {"key",    "secret",     "token", "password",
                                                              "passwd", "credential", "auth"};

bool isNameChar(char c) { return isWordChar(c) || c == '.' || c == '-'; }

bool nameSaysSecret(std::string_view lowerName) {
  return std::any_of(kSecretNameWords.begin(), kSecretNameWords.end(),
                     [&](std::string_view word) { return lowerName.find(word) != std::string_view::npos; });
}

/// Skips the assignment after a name: an optional closing quote, then one of
/// "=", ":", ":=", "=>" (not "=="), with blanks around. npos when absent.
std::size_t skipAssignment(std::string_view line, std::size_t i) {
  if (i < line.size() && (line[i] == '"' || line[i] == '\'')) ++i;
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i >= line.size()) return std::string_view::npos;
  if (line[i] == ':') {
    ++i;
    if (i < line.size() && line[i] == '=') ++i;
  } else if (line[i] == '=') {
    ++i;
    if (i < line.size() && line[i] == '=') return std::string_view::npos;
    if (i < line.size() && line[i] == '>') ++i;
  } else {
    return std::string_view::npos;
  }
  while (i < line.size() && isBlank(line[i])) ++i;
  return i;
}

/// A value that names or computes the secret rather than holding it.
bool looksLikeReference(std::string_view value, bool quoted) {
  if (value.find("${") != std::string_view::npos || value.find("{{") != std::string_view::npos ||
      value.find("://") != std::string_view::npos)
    return true;
  if (std::string_view("$<%#/~").find(value.front()) != std::string_view::npos || value.starts_with("./") ||
      value.starts_with("ENC["))
    return true;
  // SOME_NAME, some_name, some-name: an identifier, not a secret.
  const bool identifierLike =
      value.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_-") == std::string_view::npos;
  if (identifierLike && value.find_first_of("_-") != std::string_view::npos) return true;
  // Unquoted dotted names such as var.db_password or settings.auth.token.
  if (!quoted && value.find('.') != std::string_view::npos) {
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
  return false;
}

/// Reads the value at `i`; sets `next` to where scanning resumes.
std::optional<SecretMatch> readGenericValue(std::string_view line, std::size_t i, std::size_t& next) {
  constexpr std::size_t kMinLength = 16;
  constexpr double kMinEntropy = 3.5;
  next = i;
  if (i >= line.size()) return std::nullopt;
  const char quote = line[i];
  const bool quoted = quote == '"' || quote == '\'' || quote == '`';
  std::size_t begin = quoted ? i + 1 : i;
  std::size_t end = begin;
  if (quoted) {
    while (end < line.size() && line[end] != quote && line[end] != '\\') ++end;
    if (end >= line.size() || line[end] != quote) {
      next = end;
      return std::nullopt;
    }
    next = end + 1;
  } else {
    constexpr std::string_view kStops = ",;)]}\"'`(";
    while (end < line.size() && !isBlank(line[end]) && kStops.find(line[end]) == std::string_view::npos) ++end;
    next = end;
    if (end < line.size() && (line[end] == '(' || line[end] == '[')) return std::nullopt;  // a call
  }
  const auto value = line.substr(begin, end - begin);
  if (value.size() < kMinLength) return std::nullopt;
  for (char c : value)
    if (isBlank(c) || c == '*' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
  if (looksLikeReference(value, quoted) || shannonEntropy(value) < kMinEntropy) return std::nullopt;
  return secret(SecretKind::GenericAssignment, begin, end);
}

void findGenericAssignments(std::string_view line, std::vector<SecretMatch>& found) {
  // One lower-cased copy per thread, reused from line to line.
  thread_local std::string lower;
  lower.assign(line);
  for (char& c : lower) c = toLowerAscii(c);
  if (!nameSaysSecret(lower)) return;  // the keyword pre-filter
  std::size_t i = 0;
  while (i < line.size()) {
    if (!isNameChar(line[i])) {
      ++i;
      continue;
    }
    const auto nameBegin = i;
    i = runEnd(line, i, isNameChar);
    if (!nameSaysSecret(std::string_view(lower).substr(nameBegin, i - nameBegin))) continue;
    const auto valueAt = skipAssignment(line, i);
    if (valueAt == std::string_view::npos) continue;
    std::size_t next = valueAt;
    if (auto match = readGenericValue(line, valueAt, next)) found.push_back(*match);
    i = std::max(next, i);  // text inside a value is never a name
  }
}

bool overlaps(const SecretMatch& a, const SecretMatch& b) {
  const auto aEnd = std::max(a.end, a.begin + 1), bEnd = std::max(b.end, b.begin + 1);
  return a.begin < bEnd && b.begin < aEnd;
}

/// The keyword matchers by the first byte of their keyword, so that one pass
/// over a line looks only where a keyword can start.
using MatchersByFirstByte = std::array<std::vector<const KeywordMatcher*>, 256>;

const MatchersByFirstByte& matchersByFirstByte() {
  static const MatchersByFirstByte index = [] {
    MatchersByFirstByte byte{};
    for (const auto& matcher : kKeywordMatchers) byte[static_cast<unsigned char>(matcher.keyword[0])].push_back(&matcher);
    return byte;
  }();
  return index;
}

void findKeywordSecrets(std::string_view line, std::vector<SecretMatch>& found) {
  const auto& index = matchersByFirstByte();
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t next = pos + 1;
    for (const KeywordMatcher* matcher : index[static_cast<unsigned char>(line[pos])]) {
      if (line.compare(pos, matcher->keyword.size(), matcher->keyword) != 0) continue;
      if (const auto hit = matcher->match(line, pos)) {
        found.push_back(*hit);
        // Resume after the secret, so that one long value is read once.
        next = std::max(hit->end, next);
        break;
      }
    }
    pos = next;
  }
}

}  // namespace

double shannonEntropy(std::string_view text) {
  if (text.empty()) return 0;
  std::array<std::size_t, 256> counts{};
  for (char c : text) ++counts[static_cast<unsigned char>(c)];
  double entropy = 0;
  const double total = static_cast<double>(text.size());
  for (auto count : counts) {
    if (count == 0) continue;
    const double p = static_cast<double>(count) / total;
    entropy -= p * std::log2(p);
  }
  return entropy;
}

std::size_t findPrivateKeyEnd(std::string_view line) {
  // The label must follow within a few characters; looking further would
  // make a line of many END markers quadratic.
  constexpr std::size_t kMaxHeader = 64;
  for (auto pos = line.find("-----END "); pos != std::string_view::npos; pos = line.find("-----END ", pos + 1))
    if (line.substr(pos, kMaxHeader).find("PRIVATE KEY") != std::string_view::npos) return pos;
  return std::string_view::npos;
}

std::vector<SecretMatch> findSecrets(std::string_view line) {
  std::vector<SecretMatch> specific;
  findKeywordSecrets(line, specific);
  std::vector<SecretMatch> generic;
  findGenericAssignments(line, generic);

  std::sort(specific.begin(), specific.end(),
            [](const SecretMatch& a, const SecretMatch& b) { return a.begin < b.begin; });
  std::vector<SecretMatch> kept;
  for (const auto& match : specific)
    if (kept.empty() || !overlaps(kept.back(), match)) kept.push_back(match);
  // Both lists are in line order: one merge pass drops the generic values
  // that a well-known format already covers.
  const auto specificCount = kept.size();
  std::size_t next = 0;
  for (const auto& match : generic) {
    while (next < specificCount && std::max(kept[next].end, kept[next].begin + 1) <= match.begin) ++next;
    if (next == specificCount || !overlaps(kept[next], match)) kept.push_back(match);
  }
  std::inplace_merge(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(specificCount), kept.end(),
                     [](const SecretMatch& a, const SecretMatch& b) { return a.begin < b.begin; });
  return kept;
}

}  // namespace kestrelwood::rules
