#pragma once
// Masking of secrets in texts that leave the reviewer: messages shown on the
// page and, later, prompts sent to AI providers.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "service/core/repository/change_set.hpp"

namespace kestrelwood::rules {

/// A secret value as it may be shown: at most its first 4 characters, only
/// when the value is long enough (16 or more) for that to give nothing away
/// and only while they are plain characters, then "…".
std::string maskSecretValue(std::string_view value);

/// `text` with every secret that findSecrets finds on each of its lines
/// replaced by its masked form, and every other occurrence of such a value
/// (8 characters or more) too; the lines of a private-key block, up to its
/// END marker, are masked whole. Line breaks are kept.
std::string maskSecrets(std::string_view text);

/// Secret values found somewhere, masked wherever else they appear: a value
/// that is a secret in one line (`token = ...`) stays one in a line that
/// gives no hint of it.
class KnownSecrets {
 public:
  /// Values shorter than kMinLength are not kept: so short a string may
  /// occur anywhere by chance.
  static constexpr std::size_t kMinLength = 8;

  void add(std::string_view value);
  /// Every value `other` knows, added here.
  void addAll(const KnownSecrets& other);
  bool empty() const { return byPrefix_.empty(); }

  /// maskSecrets(text), then every known value still in it masked too.
  /// Linear in the text: one lookup per position, by the value's first
  /// kMinLength characters.
  std::string mask(std::string_view text) const;

  /// Only the known values masked, wherever they stand in `text`.
  std::string maskOccurrences(std::string_view text) const;

 private:
  std::unordered_map<std::string, std::vector<std::string>> byPrefix_;
};

/// Every secret value findSecrets finds on any diff line of `changes`
/// (added, unchanged or removed): what must show masked wherever else it
/// stands, in a prompt or in a tool's message.
KnownSecrets secretsInChange(const repository::ChangeSet& changes);

}  // namespace kestrelwood::rules
