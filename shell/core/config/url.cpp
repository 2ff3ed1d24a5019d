/*
 * Splits a URL into scheme, host, port, path, query and fragment, and joins them again. parseUrl
 * peels parts off a shrinking view of the text and returns nullopt at the first one that does not
 * fit. Scheme and host are lowercased, while path, query and fragment are kept as written, with no
 * percent-decoding.
 */
#include "shell/core/config/url.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace kestrelwood {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool isSchemeChar(unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; }

bool isHostChar(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_'; }

}  // namespace

std::string Url::text() const {
  std::string out = scheme + "://" + host;
  if (port) out += ":" + std::to_string(*port);
  out += path;
  // An empty query is not told apart from a missing one, so a bare trailing "?" is lost between
  // parseUrl and here.
  if (!query.empty()) out += "?" + query;
  if (!fragment.empty()) out += "#" + fragment;
  return out;
}

std::optional<Url> parseUrl(std::string_view text) {
  const auto sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  const std::string_view scheme = text.substr(0, sep);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return std::nullopt;
  if (!std::all_of(scheme.begin(), scheme.end(), [](char c) { return isSchemeChar(static_cast<unsigned char>(c)); }))
    return std::nullopt;

  Url url;
  url.scheme = lower(scheme);
  std::string_view rest = text.substr(sep + 3);

  // The fragment is cut before the query because it may contain a question mark: p#a?b has the
  // fragment a?b and no query. Both are cut before the search for the path, since either may
  // contain slashes.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (auto question = rest.find('?'); question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  const auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  url.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));

  if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    const std::string_view portText = authority.substr(colon + 1);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
    // Refuses host:, host:8x and host:65536, so a colon must be followed by a whole number in
    // range.
    if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() || value > 65535)
      return std::nullopt;
    url.port = static_cast<std::uint16_t>(value);
    authority = authority.substr(0, colon);
  }
  if (authority.empty()) return std::nullopt;
  // Neither "@" nor a bracket is a host character, so user@host and [::1]:80 are refused here.
  if (!std::all_of(authority.begin(), authority.end(), [](char c) { return isHostChar(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  url.host = lower(authority);
  return url;
}

}  // namespace kestrelwood
