#include "service/check/uri_reference.hpp"

namespace kestrelwood::check {
namespace {

bool keptAsIs(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string percentEncodePath(std::string_view relativePath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(relativePath.size());
  for (const char raw : relativePath) {
    const auto c = static_cast<unsigned char>(raw);
    if (keptAsIs(c)) {
      out += raw;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string folderFileUri(std::string_view absolutePath) {
  std::string uri = "file://";
  if (!absolutePath.starts_with('/')) uri += '/';
  uri += percentEncodePath(absolutePath);
  if (!uri.ends_with('/')) uri += '/';
  return uri;
}

}  // namespace kestrelwood::check
