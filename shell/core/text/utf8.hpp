#pragma once
// UTF-8 repair for text that crosses into the page: file names, page files
// served as text, values in answer scripts.
#include <string>
#include <string_view>

namespace kestrelwood {

/// `bytes` with every ill-formed UTF-8 sequence replaced by U+FFFD, one
/// replacement per maximal ill-formed subpart (the usual decoder practice).
std::string toValidUtf8(std::string_view bytes);

}  // namespace kestrelwood
