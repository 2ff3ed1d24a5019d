#include "service/core/rules/secret_scanner.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <optional>
#include <string>

#include "service/core/rules/line_text.hpp"
#include "service/core/rules/secret_allow_list.hpp"
#include "service/core/rules/secret_names.hpp"

namespace kestrelwood::rules {
namespace {

using CharTest = bool (*)(char);

bool isBase64UrlChar(char c) { return isAsciiAlnum(c) || c == '-' || c == '_'; }
bool isJwtChar(char c) { return isBase64UrlChar(c) || c == '.'; }
bool isBase32UpperChar(char c) { return isAsciiUpper(c) || (c >= '2' && c <= '7'); }
bool isWebhookPathChar(char c) { return isWordChar(c) || c == '/'; }
bool isSchemeChar(char c) { return isAsciiAlnum(c) || c == '+' || c == '.' || c == '-'; }

/// A value found, and whether it is a secret to report or only may be one
/// (masked all the same).
struct Candidate {
  SecretMatch match;
  bool confirmed = true;
};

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

std::optional<Candidate> candidate(SecretKind kind, std::size_t begin, std::size_t end, bool confirmed = true) {
  return Candidate{SecretMatch{kind, begin, end, false}, confirmed};
}

// ---- Well-known formats. Each matcher is called where its keyword starts
// and checks the shape; the entropy and the allow-list are applied after.

std::optional<Candidate> matchAwsAccessKey(std::string_view line, std::size_t pos) {
  constexpr std::size_t kLength = 20;  // the 4-letter prefix and 16 base-32 characters
  if (!startsToken(line, pos, isAsciiAlnum) || pos + kLength > line.size()) return std::nullopt;
  for (std::size_t i = pos + 4; i < pos + kLength; ++i)
    if (!isBase32UpperChar(line[i])) return std::nullopt;
  if (pos + kLength < line.size() && isAsciiAlnum(line[pos + kLength])) return std::nullopt;
  return candidate(SecretKind::AwsAccessKey, pos, pos + kLength);
}

/// A prefix, then a run of `alphabet` whose length lies in [minimum, maximum].
template <SecretKind kind, std::size_t prefix, std::size_t minimum, std::size_t maximum, CharTest alphabet,
          CharTest boundary>
std::optional<Candidate> matchPrefixedRun(std::string_view line, std::size_t pos) {
  if (!startsToken(line, pos, boundary)) return std::nullopt;
  const auto end = runEnd(line, pos + prefix, alphabet);
  const auto length = end - (pos + prefix);
  if (length < minimum || length > maximum) return std::nullopt;
  if (end < line.size() && boundary(line[end])) return std::nullopt;
  return candidate(kind, pos, end);
}

/// Slack tokens as Slack issues them: `xoxb-` with a team number of 8 or
/// more digits (or a one-digit version for configuration tokens), and a
/// last part of 8 or more letters and digits. Shorter runs are masked only.
bool hasSlackTokenShape(std::string_view token) {
  constexpr std::size_t kMinLength = 20, kMinLastPart = 8;
  const auto body = token.substr(5);
  if (token.size() < kMinLength || body.find('_') != std::string_view::npos) return false;
  const auto lastDash = body.rfind('-');
  if (body.size() - (lastDash == std::string_view::npos ? 0 : lastDash + 1) < kMinLastPart) return false;
  if (std::string_view("bpe").find(token[3]) == std::string_view::npos) return true;
  const auto firstPart = body.substr(0, body.find('-'));
  const bool digits = std::all_of(firstPart.begin(), firstPart.end(), isAsciiDigit);
  return digits && (firstPart.size() == 1 || firstPart.size() >= 8);
}

std::optional<Candidate> matchSlackToken(std::string_view line, std::size_t pos) {
  // xoxb-, xoxp-, xoxa-, xoxr-, xoxs-, xoxe-
  if (pos + 5 > line.size() || std::string_view("bpears").find(line[pos + 3]) == std::string_view::npos ||
      line[pos + 4] != '-')
    return std::nullopt;
  auto found = matchPrefixedRun<SecretKind::SlackToken, 5, 10, 400, isBase64UrlChar, isBase64UrlChar>(line, pos);
  if (found) found->confirmed = hasSlackTokenShape(line.substr(pos, found->match.end - pos));
  return found;
}

std::optional<Candidate> matchSlackWebhook(std::string_view line, std::size_t pos) {
  // Team, channel and a 24-character secret: 44 characters and more.
  constexpr std::size_t kMinLength = 20, kMinConfirmed = 40;
  const auto path = line.find('/', pos + std::string_view("hooks.slack.com/").size());
  const auto begin = path + 1;
  const auto end = runEnd(line, begin, isWebhookPathChar);
  if (end - begin < kMinLength) return std::nullopt;
  return candidate(SecretKind::SlackWebhook, begin, end, end - begin >= kMinConfirmed);
}

std::optional<Candidate> matchPrivateKey(std::string_view line, std::size_t pos) {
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
  const auto rest = line.substr(bodyBegin);
  const auto endMarker = findPrivateKeyEnd(rest);
  if (endMarker == std::string_view::npos) {
    // The body follows on the next lines: the caller reads it.
    return Candidate{SecretMatch{SecretKind::PrivateKey, bodyBegin, line.size(), true}, true};
  }
  return candidate(SecretKind::PrivateKey, bodyBegin, bodyBegin + endMarker, readPrivateKeyBody(rest, {}).real);
}

/// Decodes the start of a base64url text (at most `limit` bytes out).
std::string decodeBase64Url(std::string_view text, std::size_t limit) {
  std::string out;
  unsigned bits = 0;
  int pending = 0;
  for (char c : text) {
    int value = -1;
    if (isAsciiUpper(c))
      value = c - 'A';
    else if (isAsciiLower(c))
      value = c - 'a' + 26;
    else if (isAsciiDigit(c))
      value = c - '0' + 52;
    else if (c == '-' || c == '+')
      value = 62;
    else if (c == '_' || c == '/')
      value = 63;
    if (value < 0) break;
    bits = (bits << 6) | static_cast<unsigned>(value);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      out += static_cast<char>((bits >> pending) & 0xFF);
      if (out.size() >= limit) break;
    }
  }
  return out;
}

std::optional<Candidate> matchJwt(std::string_view line, std::size_t pos) {
  if (!startsToken(line, pos, isJwtChar)) return std::nullopt;
  const auto end = runEnd(line, pos, isJwtChar);
  const auto token = line.substr(pos, end - pos);
  const auto firstDot = token.find('.');
  if (firstDot == std::string_view::npos || firstDot < 10) return std::nullopt;
  const auto secondDot = token.find('.', firstDot + 1);
  if (secondDot == std::string_view::npos || secondDot - firstDot - 1 < 10) return std::nullopt;
  if (!token.substr(firstDot + 1).starts_with("eyJ")) return std::nullopt;
  if (token.find('.', secondDot + 1) != std::string_view::npos) return std::nullopt;  // three parts exactly
  // A signed token's header names its algorithm; its parts have real
  // length (the signature may be empty: an unsigned token).
  constexpr std::size_t kMinPart = 19, kMinSignature = 10, kHeaderRead = 512;
  const auto signature = token.size() - secondDot - 1;
  const bool confirmed = firstDot >= kMinPart && secondDot - firstDot - 1 >= kMinPart &&
                         (signature == 0 || signature >= kMinSignature) &&
                         decodeBase64Url(token.substr(0, firstDot), kHeaderRead).find("\"alg\"") != std::string::npos;
  return candidate(SecretKind::Jwt, pos, end, confirmed);
}

std::optional<Candidate> matchStripeKey(std::string_view line, std::size_t pos) {
  const auto mode = line.substr(pos + 3);
  const bool live = mode.starts_with("live_") || mode.starts_with("prod_");
  if (!live && !mode.starts_with("test_")) return std::nullopt;
  auto found = matchPrefixedRun<SecretKind::StripeKey, 8, 10, 99, isAsciiAlnum, isWordChar>(line, pos);
  if (found && !live) found->match.kind = SecretKind::StripeTestKey;
  return found;
}

/// sk-ant-... (Anthropic), or sk-... holding the marker of OpenAI keys.
std::optional<Candidate> matchSkDashKey(std::string_view line, std::size_t pos) {
  if (!startsToken(line, pos, isBase64UrlChar)) return std::nullopt;
  const auto end = runEnd(line, pos + 3, isBase64UrlChar);
  const auto token = line.substr(pos, end - pos);
  if (token.starts_with("sk-ant-")) {
    if (token.size() < 7 + 32) return std::nullopt;
    // sk-ant-api03- (or admin01-) and 95 characters ending in "AA".
    constexpr std::size_t kMinConfirmed = 100, kMaxConfirmed = 120;
    const bool confirmed = token.size() >= kMinConfirmed && token.size() <= kMaxConfirmed && token.ends_with("AA");
    return candidate(SecretKind::AnthropicApiKey, pos, end, confirmed);
  }
  if (token.size() < 40 || token.find("T3BlbkFJ") == std::string_view::npos) return std::nullopt;
  return candidate(SecretKind::OpenAiApiKey, pos, end);
}

/// Hosts kept for documentation (RFC 2606): an address there is an example.
bool isDocumentationHost(std::string_view host) {
  const auto lower = lowerAscii(host);
  for (std::string_view domain : {"example.com", "example.org", "example.net"})
    if (lower == domain || lower.ends_with("." + std::string(domain))) return true;
  return lower.ends_with(".example") || lower.ends_with(".test") || lower.ends_with(".invalid");
}

/// scheme://user:password@host, the password being the secret.
std::optional<Candidate> matchUrlCredentials(std::string_view line, std::size_t pos) {
  constexpr double kMinEntropy = 3.0;
  constexpr std::size_t kMinConfirmed = 8;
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
  const auto user = line.substr(userBegin, colon);
  const auto password = line.substr(passwordBegin, at - passwordBegin);
  // A reference, or the user name repeated (a default account): nothing to hide.
  if (password.empty() || password == user || allowListed(password, true) == AllowReason::Reference)
    return std::nullopt;
  const auto hostEnd = runEnd(line, at + 1, [](char c) { return isAsciiAlnum(c) || c == '.' || c == '-'; });
  const bool confirmed = password.size() >= kMinConfirmed && allowListed(password, true) == AllowReason::None &&
                         shannonEntropy(password) >= kMinEntropy &&
                         !isDocumentationHost(line.substr(at + 1, hostEnd - at - 1));
  return candidate(SecretKind::UrlCredentials, passwordBegin, at, confirmed);
}

using Matcher = std::optional<Candidate> (*)(std::string_view, std::size_t);

struct KeywordMatcher {
  std::string_view keyword;
  Matcher match;
  /// The least entropy of a token reported, in bits per character; 0 for
  /// matchers that judge their value themselves.
  double minEntropy;
};

constexpr auto kGitHubClassic = matchPrefixedRun<SecretKind::GitHubToken, 4, 36, 36, isAsciiAlnum, isWordChar>;
constexpr auto kGitHubFineGrained = matchPrefixedRun<SecretKind::GitHubToken, 11, 40, 255, isWordChar, isWordChar>;
constexpr auto kGitLab = matchPrefixedRun<SecretKind::GitLabToken, 6, 20, 255, isBase64UrlChar, isBase64UrlChar>;
constexpr auto kGoogle = matchPrefixedRun<SecretKind::GoogleApiKey, 4, 35, 35, isBase64UrlChar, isBase64UrlChar>;
constexpr auto kNpm = matchPrefixedRun<SecretKind::NpmToken, 4, 36, 36, isAsciiAlnum, isWordChar>;
constexpr auto kPyPi = matchPrefixedRun<SecretKind::PyPiToken, 20, 50, 4096, isBase64UrlChar, isBase64UrlChar>;

// Entropies as gitleaks sets them for the same formats (3 bits for most,
// 4 for Google's keys), never below 3: filler such as `AKIAXXXXXXXXXXXXXXXX`
// stays under it.
constexpr double kTokenEntropy = 3.0;
const std::array<KeywordMatcher, 28> kKeywordMatchers = {{
    {"AKIA", matchAwsAccessKey, kTokenEntropy},
    {"ASIA", matchAwsAccessKey, kTokenEntropy},
    {"ABIA", matchAwsAccessKey, kTokenEntropy},
    {"ACCA", matchAwsAccessKey, kTokenEntropy},
    {"ghp_", kGitHubClassic, kTokenEntropy},
    {"gho_", kGitHubClassic, kTokenEntropy},
    {"ghu_", kGitHubClassic, kTokenEntropy},
    {"ghs_", kGitHubClassic, kTokenEntropy},
    {"ghr_", kGitHubClassic, kTokenEntropy},
    {"github_pat_", kGitHubFineGrained, kTokenEntropy},
    {"glpat-", kGitLab, kTokenEntropy},
    {"xox", matchSlackToken, kTokenEntropy},
    {"hooks.slack.com/services/", matchSlackWebhook, kTokenEntropy},
    {"hooks.slack.com/workflows/", matchSlackWebhook, kTokenEntropy},
    {"hooks.slack.com/triggers/", matchSlackWebhook, kTokenEntropy},
    {"-----BEGIN ", matchPrivateKey, 0},
    {"eyJ", matchJwt, kTokenEntropy},
    {"sk_live_", matchStripeKey, kTokenEntropy},
    {"rk_live_", matchStripeKey, kTokenEntropy},
    {"sk_prod_", matchStripeKey, kTokenEntropy},
    {"rk_prod_", matchStripeKey, kTokenEntropy},
    {"sk_test_", matchStripeKey, kTokenEntropy},
    {"rk_test_", matchStripeKey, kTokenEntropy},
    {"AIza", kGoogle, 4.0},
    {"sk-", matchSkDashKey, kTokenEntropy},
    {"npm_", kNpm, kTokenEntropy},
    {"pypi-AgEIcHlwaS5vcmc", kPyPi, kTokenEntropy},
    {"://", matchUrlCredentials, 0},
}};

// ---- Generic assignments.

bool isNameChar(char c) { return isWordChar(c) || c == '.' || c == '-'; }
bool isQuote(char c) { return c == '"' || c == '\'' || c == '`'; }

/// After a declaration's type (`string`, `str`, `String?`, `List[str]`)
/// and blanks, the value that follows a single '='; npos when none does.
std::size_t skipTypeAndEquals(std::string_view line, std::size_t i) {
  if (i >= line.size() || !(isAsciiUpper(line[i]) || isAsciiLower(line[i]) || line[i] == '_'))
    return std::string_view::npos;
  i = runEnd(line, i, [](char c) {
    return isWordChar(c) || c == '.' || c == '[' || c == ']' || c == '<' || c == '>' || c == '?';
  });
  const auto typeEnd = i;
  while (i < line.size() && isBlank(line[i])) ++i;
  // A blank before the '=': `token: QUJD=` is a base64 value, not a type.
  if (i == typeEnd || i >= line.size() || line[i] != '=' || (i + 1 < line.size() && line[i + 1] == '='))
    return std::string_view::npos;
  ++i;
  while (i < line.size() && isBlank(line[i])) ++i;
  return i;
}

/// Skips the assignment after a name: an optional closing quote, then one of
/// "=", ":", ":=", "::=", "=>", ".=", "?=" (not "=="), with blanks around,
/// or a declared type before the "=" (`var token string = `, `token: str =
/// `); or, after a quoted name, a comma and a quoted value (`("API_TOKEN",
/// "...")`). npos when absent.
std::size_t skipAssignment(std::string_view line, std::size_t nameBegin, std::size_t i) {
  const bool quotedName =
      nameBegin > 0 && isQuote(line[nameBegin - 1]) && i < line.size() && line[i] == line[nameBegin - 1];
  if (i < line.size() && isQuote(line[i])) ++i;
  const auto nameEnd = i;
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i >= line.size()) return std::string_view::npos;
  if (line[i] == ':') {
    const bool single = i + 1 < line.size() && line[i + 1] != ':' && line[i + 1] != '=';
    while (i < line.size() && line[i] == ':') ++i;
    if (i < line.size() && line[i] == '=') ++i;
    while (i < line.size() && isBlank(line[i])) ++i;
    if (single)
      if (const auto typed = skipTypeAndEquals(line, i); typed != std::string_view::npos) return typed;
    return i;
  }
  if (line[i] == '=') {
    ++i;
    if (i < line.size() && line[i] == '=') return std::string_view::npos;
    if (i < line.size() && line[i] == '>') ++i;
  } else if ((line[i] == '.' || line[i] == '?') && i + 1 < line.size() && line[i + 1] == '=') {
    i += 2;
  } else if (line[i] == ',' && quotedName) {
    ++i;
    while (i < line.size() && isBlank(line[i])) ++i;
    return i < line.size() && isQuote(line[i]) ? i : std::string_view::npos;
  } else {
    return i > nameEnd ? skipTypeAndEquals(line, i) : std::string_view::npos;
  }
  while (i < line.size() && isBlank(line[i])) ++i;
  return i;
}

/// A value read after an assignment.
struct AssignedValue {
  std::size_t begin = 0, end = 0;
  bool quoted = false;
  bool call = false;  // unquoted and followed by '(' or '[': code, not a literal
};

/// Reads the value at `i`; `terminator`, when not 0, ends an unquoted value
/// (the '<' of an XML element's end tag). Sets `next` to where scanning resumes.
std::optional<AssignedValue> readValue(std::string_view line, std::size_t i, char terminator, std::size_t& next) {
  next = i;
  if (i >= line.size()) return std::nullopt;
  AssignedValue value;
  const char quote = line[i];
  value.quoted = isQuote(quote) || terminator != 0;
  if (isQuote(quote)) {
    std::size_t end = i + 1;
    while (end < line.size() && line[end] != quote && line[end] != '\\') ++end;
    next = end;
    if (end >= line.size() || line[end] != quote) return std::nullopt;
    next = end + 1;
    value.begin = i + 1;
    value.end = end;
    return value;
  }
  std::size_t end = i;
  if (terminator != 0) {
    while (end < line.size() && line[end] != terminator) ++end;
  } else {
    constexpr std::string_view kStops = ",;)]}\"'`(";
    while (end < line.size() && !isBlank(line[end]) && kStops.find(line[end]) == std::string_view::npos) ++end;
    value.call = end < line.size() && (line[end] == '(' || line[end] == '[');
  }
  next = end;
  value.begin = i;
  value.end = end;
  return value;
}

/// Judges a value assigned to a name that says secret: nullopt when it is
/// no secret at all (a reference, code), else whether to report it.
std::optional<bool> judgeAssignedValue(std::string_view value, bool quoted, SecretName name) {
  constexpr std::size_t kMinLength = 12, kMinMasked = 8;
  constexpr double kMinEntropy = 3.5;
  if (value.empty()) return std::nullopt;
  bool plain = true;  // no blank, control character or '*' in it
  for (char c : value)
    if (isBlank(c) || c == '*' || static_cast<unsigned char>(c) < 0x20) plain = false;
  const auto reason = allowListed(value, quoted);
  if (reason == AllowReason::Reference) return std::nullopt;
  const double entropy = shannonEntropy(value);
  // A bare `key` names lookup keys as often as secrets: only a value in a
  // key's own alphabet (base64 or hex, not a UUID) counts there.
  const bool keyAlphabet = std::all_of(value.begin(), value.end(),
                                       [](char c) { return isAsciiAlnum(c) || c == '+' || c == '/' || c == '='; });
  const bool confirmed = plain && reason == AllowReason::None && value.size() >= kMinLength && entropy >= kMinEntropy &&
                         (name != SecretName::KeyOnly || keyAlphabet);
  if (confirmed) return true;
  if (name == SecretName::KeyOnly) return std::nullopt;
  // Masked all the same: a weak password ("hunter22"), an example, a value
  // of little entropy. Words alone ("username") are left alone: masking
  // them would mask every other use of the word in the text.
  const bool random = plain && value.size() >= 16 && entropy >= kMinEntropy;
  const bool hasNonLetter =
      std::any_of(value.begin(), value.end(), [](char c) { return !isAsciiUpper(c) && !isAsciiLower(c); });
  if (random || (value.size() >= kMinMasked && hasNonLetter)) return false;
  return std::nullopt;
}

void findGenericAssignments(std::string_view line, std::vector<Candidate>& found) {
  if (!mayHoldSecretName(line)) return;  // the keyword pre-filter
  std::size_t i = 0;
  while (i < line.size()) {
    if (!isNameChar(line[i])) {
      ++i;
      continue;
    }
    const auto nameBegin = i;
    i = runEnd(line, i, isNameChar);
    const auto name = line.substr(nameBegin, i - nameBegin);
    // <password>value</password>, or name = value in one of its spellings.
    const bool xmlElement = nameBegin > 0 && line[nameBegin - 1] == '<' && i < line.size() && line[i] == '>';
    const auto valueAt = xmlElement ? i + 1 : skipAssignment(line, nameBegin, i);
    if (valueAt == std::string_view::npos) continue;
    std::size_t next = valueAt;
    const auto value = readValue(line, valueAt, xmlElement ? '<' : '\0', next);
    i = std::max(next, i);  // text inside any value is never a name
    if (!value || value->call || !mayHoldSecretName(name)) continue;
    const auto secretName = classifySecretName(name);
    if (secretName == SecretName::None) continue;
    const auto text = line.substr(value->begin, value->end - value->begin);
    if (const auto confirmed = judgeAssignedValue(text, value->quoted, secretName))
      found.push_back(
          Candidate{SecretMatch{SecretKind::GenericAssignment, value->begin, value->end, false}, *confirmed});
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
    for (const auto& matcher : kKeywordMatchers)
      byte[static_cast<unsigned char>(matcher.keyword[0])].push_back(&matcher);
    return byte;
  }();
  return index;
}

std::size_t bytePair(char first, char second) {
  return static_cast<std::size_t>(static_cast<unsigned char>(first)) << 8 | static_cast<unsigned char>(second);
}

/// The first two bytes of every keyword (each is at least three long): one
/// look-up turns nearly every position of a line away before any matcher.
const std::bitset<65536>& keywordStarts() {
  static const std::bitset<65536> starts = [] {
    std::bitset<65536> pairs;
    for (const auto& matcher : kKeywordMatchers) pairs.set(bytePair(matcher.keyword[0], matcher.keyword[1]));
    return pairs;
  }();
  return starts;
}

void findKeywordSecrets(std::string_view line, std::vector<Candidate>& found) {
  const auto& index = matchersByFirstByte();
  const auto& starts = keywordStarts();
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t next = pos + 1;
    if (next == line.size() || !starts[bytePair(line[pos], line[next])]) {
      pos = next;
      continue;
    }
    for (const KeywordMatcher* matcher : index[static_cast<unsigned char>(line[pos])]) {
      if (line.compare(pos, matcher->keyword.size(), matcher->keyword) != 0) continue;
      if (auto hit = matcher->match(line, pos)) {
        if (matcher->minEntropy > 0 && hit->confirmed) {
          const auto token = line.substr(hit->match.begin, hit->match.end - hit->match.begin);
          hit->confirmed = shannonEntropy(token) >= matcher->minEntropy && !isExampleToken(token);
        }
        found.push_back(*hit);
        // Resume after the secret, so that one long value is read once.
        next = std::max(hit->match.end, next);
        break;
      }
    }
    pos = next;
  }
}

/// Every span in line order, overlapping spans merged into one.
std::vector<SecretMatch> mergedSpans(std::vector<Candidate>& all) {
  std::sort(all.begin(), all.end(),
            [](const Candidate& a, const Candidate& b) { return a.match.begin < b.match.begin; });
  std::vector<SecretMatch> spans;
  for (const auto& found : all) {
    if (!spans.empty() && overlaps(spans.back(), found.match)) {
      auto& last = spans.back();
      last.end = std::max(last.end, found.match.end);
      last.continuesOnNextLines = last.continuesOnNextLines || found.match.continuesOnNextLines;
      continue;
    }
    spans.push_back(found.match);
  }
  return spans;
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

std::vector<SecretMatch> findSecrets(std::string_view line, SecretScan scan) {
  // Keyword matches never overlap each other, nor generic values each other.
  std::vector<Candidate> specific;
  findKeywordSecrets(line, specific);
  std::vector<Candidate> generic;
  findGenericAssignments(line, generic);

  if (scan == SecretScan::Masking) {
    specific.insert(specific.end(), generic.begin(), generic.end());
    return mergedSpans(specific);
  }

  // A well-known format judges its own value: a generic value that overlaps
  // one, reported or not, is dropped. Both lists are in line order.
  std::vector<SecretMatch> kept;
  std::size_t next = 0;
  for (const auto& match : generic) {
    while (next < specific.size() &&
           std::max(specific[next].match.end, specific[next].match.begin + 1) <= match.match.begin)
      ++next;
    if (match.confirmed && (next == specific.size() || !overlaps(specific[next].match, match.match)))
      kept.push_back(match.match);
  }
  for (const auto& match : specific)
    if (match.confirmed) kept.push_back(match.match);
  std::sort(kept.begin(), kept.end(), [](const SecretMatch& a, const SecretMatch& b) { return a.begin < b.begin; });
  return kept;
}

}  // namespace kestrelwood::rules
