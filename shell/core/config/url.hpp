#pragma once
// A small absolute-URL parser for the addresses compiled into the shell
// (scheme "://" authority path ["?" query] ["#" fragment]).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelwood {

struct Url {
  std::string scheme;  // lower-cased
  std::string host;    // lower-cased
  std::optional<std::uint16_t> port;
  std::string path;  // "/" when the address has none
  std::string query;
  std::string fragment;

  /// The address written out again, e.g. "http://localhost:5173/".
  std::string text() const;
  bool operator==(const Url&) const = default;
};

/// Parses an absolute hierarchical URL; nullopt when it is not one.
std::optional<Url> parseUrl(std::string_view text);

}  // namespace kestrelwood
