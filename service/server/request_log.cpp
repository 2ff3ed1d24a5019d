/*
 * Builds a log line whose fields stay separable by spaces, escaping the two client-supplied ones
 * byte by byte.
 */
#include "service/server/request_log.hpp"

namespace kestrelwood::http {
namespace {

void appendPrintable(std::string& line, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (text.empty()) {
    line += '-';
    return;
  }
  for (const char c : text) {
    // Unsigned, or a byte such as 0xE9 could be negative and index outside kHex.
    const auto byte = static_cast<unsigned char>(c);
    // Space (\x20) is escaped as the field separator, backslash (\x5C) so that a literal "\x0A"
    // differs from an escaped newline.
    if (byte > 0x20 && byte < 0x7f && byte != '\\') {
      line += c;
    } else {
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 0xf];
    }
  }
}

}  // namespace

std::string requestLogLine(std::string_view method, std::string_view path, int status, long long milliseconds) {
  std::string line;
  appendPrintable(line, method);
  line += ' ';
  appendPrintable(line, path);
  line += ' ' + std::to_string(status) + ' ' + std::to_string(milliseconds) + " ms";
  return line;
}

}  // namespace kestrelwood::http
