/*
 * Copies the input in one forward pass, keeping well-formed sequences byte for byte and writing a
 * replacement character for the rest.
 */
#include "shell/core/text/utf8.hpp"

namespace kestrelwood {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
}

std::string toValidUtf8(std::string_view bytes) {
  std::string out;
  // Only a first guess: a stray byte grows to three when replaced.
  out.reserve(bytes.size());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // Trailing byte count and the allowed range of the first trailing byte;
    // the narrowed ranges exclude overlong forms, surrogates and > U+10FFFF.
    int trailing = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      trailing = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trailing = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trailing = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      // Bytes 80 to C1 and F5 to FF cannot start a sequence, so each is replaced alone.
      out.append(kReplacement);
      ++i;
      continue;
    }
    size_t j = i + 1;
    int seen = 0;
    while (seen < trailing && j < n) {
      const auto c = static_cast<unsigned char>(bytes[j]);
      const unsigned char lo = seen == 0 ? low : 0x80;
      const unsigned char hi = seen == 0 ? high : 0xBF;
      // The offending byte is not consumed; the outer loop reads it again as a lead. E2 82 41 thus
      // gives one replacement and then "A".
      if (c < lo || c > hi) break;
      ++j;
      ++seen;
    }
    if (seen == trailing) {
      out.append(bytes.substr(i, j - i));
    } else {
      out.append(kReplacement);
    }
    i = j;
  }
  return out;
}

}  // namespace kestrelwood
