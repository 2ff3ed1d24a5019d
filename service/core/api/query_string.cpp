/*
 * Splits a request target into path and raw query, and looks up single parameters in that query.
 * The query is cut at '&' and '=' first and decoded afterwards, so an escaped "%26" inside a value
 * does not end it.
 */
#include "service/core/api/query_string.hpp"

namespace kestrelwood::api {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decodeComponent(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      decoded.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      // For "%2F" this gives 2 * 16 + 15 = 47, the '/' character. Decoding is a single pass:
      // "%252F" becomes "%2F" and no further.
      decoded.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      decoded.push_back(text[i]);
    }
  }
  return decoded;
}

}  // namespace

std::pair<std::string, std::string> splitTarget(const std::string& target) {
  const auto mark = target.find('?');
  if (mark == std::string::npos) return {target, {}};
  return {target.substr(0, mark), target.substr(mark + 1)};
}

std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const auto end = query.find('&');
    const auto pair = query.substr(0, end);
    const auto equals = pair.find('=');
    if (decodeComponent(pair.substr(0, equals)) == name) {
      // A name without '=' counts as present with an empty value. Only the first '=' separates, so
      // "a=b=c" yields "b=c".
      return equals == std::string_view::npos ? std::string() : decodeComponent(pair.substr(equals + 1));
    }
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return std::nullopt;
}

}  // namespace kestrelwood::api
