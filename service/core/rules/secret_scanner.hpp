#pragma once
// Finds secrets in one line of text: well-known token formats, each behind a
// literal keyword found first (a plain substring search), then its shape
// checked by a small hand scanner; and generic assignments of a
// high-entropy value to a name that says key, secret, token, password,
// passwd, credential or auth. Linear in the line's length, whatever it holds.
#include <cstddef>
#include <string_view>
#include <vector>

namespace kestrelwood::rules {

enum class SecretKind {
  AwsAccessKey,
  GitHubToken,
  GitLabToken,
  SlackToken,
  SlackWebhook,
  PrivateKey,
  Jwt,
  StripeKey,
  StripeTestKey,
  GoogleApiKey,
  AnthropicApiKey,
  OpenAiApiKey,
  NpmToken,
  PyPiToken,
  UrlCredentials,
  GenericAssignment,
};

struct SecretMatch {
  SecretKind kind = SecretKind::GenericAssignment;
  /// The secret value within the line, [begin, end). For a private key it is
  /// what follows the BEGIN header on the same line (possibly nothing).
  std::size_t begin = 0;
  std::size_t end = 0;
  /// A private-key block whose END marker is not on this line: the lines
  /// that follow, up to the END marker, belong to the secret too.
  bool continuesOnNextLines = false;
};

/// The secrets of one line, ordered by position, never overlapping (a
/// well-known format wins over a generic assignment of the same value).
std::vector<SecretMatch> findSecrets(std::string_view line);

/// Shannon entropy of the bytes of `text`, in bits per byte.
double shannonEntropy(std::string_view text);

/// Where the END marker of a private-key block starts in `line`, or npos.
std::size_t findPrivateKeyEnd(std::string_view line);

}  // namespace kestrelwood::rules
