#pragma once
// SHA-256 of a byte string, as lowercase hex. Small and self-contained: the
// review history hashes finding texts and repository paths with it, and no
// crypto library is linked into the service for anything else.
#include <string>
#include <string_view>

namespace kestrelwood::history {

/// The 64 hex digits of the SHA-256 digest of `bytes`.
std::string sha256Hex(std::string_view bytes);

}  // namespace kestrelwood::history
