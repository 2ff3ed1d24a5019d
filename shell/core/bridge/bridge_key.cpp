#include "shell/core/bridge/bridge_key.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

#include "shell/core/config/startup_error.hpp"

namespace kestrelwood {

BridgeKey BridgeKey::generate() {
  std::uint8_t bytes[16];
  size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw StartupError("the operating system's random source failed");
    }
    filled += static_cast<size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(32);
  for (std::uint8_t b : bytes) {
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 0xF]);
  }
  return BridgeKey(std::move(text));
}

BridgeKey BridgeKey::fromText(std::string text) { return BridgeKey(std::move(text)); }

bool BridgeKey::matches(std::string_view candidate) const {
  // Length is not secret (always 32); compare every byte without an early exit.
  if (text_.empty() || candidate.size() != text_.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < text_.size(); ++i) diff |= static_cast<unsigned char>(text_[i] ^ candidate[i]);
  return diff == 0;
}

}  // namespace kestrelwood
