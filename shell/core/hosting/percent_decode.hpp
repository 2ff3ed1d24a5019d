#pragma once
#include <string>
#include <string_view>

namespace kestrelwood {

/// Replaces every "%XX" (two hexadecimal digits) by its byte; a "%" not
/// followed by two hexadecimal digits stays as it is. The result is bytes,
/// not necessarily UTF-8.
std::string percentDecode(std::string_view text);

}  // namespace kestrelwood
