#pragma once
// The per-run secret the start-up script stamps on every bridge request, so
// the shell can tell its own page's requests from anything else that reaches
// the message channel. Never logged, never shown.
#include <string>
#include <string_view>

namespace kestrelwood {

class BridgeKey {
 public:
  /// An empty key, which matches no request.
  BridgeKey() = default;
  /// 16 bytes from the operating system's random source, as 32 lower-case
  /// hexadecimal characters. Throws StartupError when the source fails.
  static BridgeKey generate();
  /// A fixed key (tests).
  static BridgeKey fromText(std::string text);

  const std::string& text() const { return text_; }
  /// Constant-time comparison with what a request carried.
  bool matches(std::string_view candidate) const;

 private:
  explicit BridgeKey(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

/// This run's key: BridgeKey::generate().
inline BridgeKey makeBridgeKey() { return BridgeKey::generate(); }

}  // namespace kestrelwood
