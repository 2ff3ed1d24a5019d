#pragma once
// The product's name and semantic version, as reported to the page.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelwood {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string preRelease;     // empty: none
  std::string buildMetadata;  // empty: none

  /// "MAJOR.MINOR.PATCH[-PRE][+BUILD]".
  std::string text() const;
  bool operator==(const SemanticVersion&) const = default;
};

/// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]" (no leading zeros, no empty
/// identifiers); nullopt when `text` is not such a version.
std::optional<SemanticVersion> parseSemanticVersion(std::string_view text);

struct ProductInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
};

}  // namespace kestrelwood
