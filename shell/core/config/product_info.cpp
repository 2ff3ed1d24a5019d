/*
 * Parses and prints semantic versions. parseSemanticVersion cuts the text from the right, first
 * the build metadata, then the pre-release, and splits what is left at two dots into numbers. A
 * part that fails its check makes the whole result nullopt. SemanticVersion::text joins the same
 * parts again from left to right.
 */
#include "shell/core/config/product_info.hpp"

#include <cctype>
#include <charconv>

namespace kestrelwood {

namespace {

bool isDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::optional<std::uint64_t> parseNumber(std::string_view s) {
  // A lone 0 is a number, 01 is not.
  if (!isDigits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Digits that exceed 64 bits, such as 18446744073709551616, are refused here.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Dot-separated identifiers of [0-9A-Za-z-]; numeric pre-release identifiers
// may not have leading zeros.
bool validIdentifiers(std::string_view s, bool numericNoLeadingZero) {
  if (s.empty()) return false;
  size_t start = 0;
  while (true) {
    const size_t dot = s.find('.', start);
    const std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Catches a..b and also a trailing dot, where start equals the size of s and the rest is
    // empty.
    if (id.empty()) return false;
    for (char c : id)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    // An identifier 01 fails here, but 0a passes because it is not all digits.
    if (numericNoLeadingZero && isDigits(id) && id.size() > 1 && id[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::string SemanticVersion::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!preRelease.empty()) out += "-" + preRelease;
  if (!buildMetadata.empty()) out += "+" + buildMetadata;
  return out;
}

std::optional<SemanticVersion> parseSemanticVersion(std::string_view text) {
  SemanticVersion version;
  // The build metadata goes first because it may hold hyphens: 1.2.3-rc.1+x-5 yields x-5, then
  // rc.1, then 1.2.3. Cutting at a hyphen first would break 1.2.3+x-5.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    version.buildMetadata = std::string(text.substr(plus + 1));
    if (!validIdentifiers(version.buildMetadata, false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    version.preRelease = std::string(text.substr(dash + 1));
    if (!validIdentifiers(version.preRelease, true)) return std::nullopt;
    text = text.substr(0, dash);
  }
  const auto dot1 = text.find('.');
  if (dot1 == std::string_view::npos) return std::nullopt;
  const auto dot2 = text.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) return std::nullopt;
  auto major = parseNumber(text.substr(0, dot1));
  auto minor = parseNumber(text.substr(dot1 + 1, dot2 - dot1 - 1));
  auto patch = parseNumber(text.substr(dot2 + 1));
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

}  // namespace kestrelwood
