#pragma once
// Finds secrets in one line of text. Each well-known token format sits
// behind a literal keyword found first (a plain substring search); then its
// shape is checked by a small hand scanner, then a minimum Shannon entropy
// and the shared allow-list (secret_allow_list.hpp) tell a live-looking
// token from an example. Generic assignments need a name that says the
// value is a secret (secret_names.hpp) and a literal, high-entropy value.
// Linear in the line's length, whatever it holds.
#include <cstddef>
#include <string_view>
#include <vector>

#include "service/core/rules/private_key_block.hpp"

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

enum class SecretScan {
  /// What the secret rules report: a live-looking value of each kind. A
  /// private-key header whose block goes on past the line is included; the
  /// caller reads the block (readPrivateKeyBody) to know whether it is real.
  Findings,
  /// What masking hides before a text leaves the machine: everything that
  /// Findings finds, and besides what only may be a secret (a looser shape,
  /// a low entropy, an example or placeholder value, a weak password); spans
  /// that overlap are merged into one. References are never masked.
  Masking,
};

/// The secrets of one line, ordered by position, never overlapping (a
/// well-known format wins over a generic assignment of the same value).
std::vector<SecretMatch> findSecrets(std::string_view line, SecretScan scan = SecretScan::Findings);

/// Shannon entropy of the bytes of `text`, in bits per byte.
double shannonEntropy(std::string_view text);

}  // namespace kestrelwood::rules
