// The link-opening check on any text.
// - LinkOpeningRules::allows with the configured pattern
//   ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ holds exactly when the link
//   is at most kMaxLinkLength bytes, begins with "mailto:", "tel:",
//   "http://" or "https://", then an ASCII word character, then at least one
//   more character that is not a line feed or carriage return. Everything
//   after that is unconstrained: the pattern alone lets control characters,
//   spaces and mail parameters through.
// - What the Shell module would hand to the desktop (linkRefusal gives
//   nullopt) is allowed by the pattern, holds no control character, and as a
//   mail link names no attachment and has no line break outside its body.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/core/config/link_rules.hpp"
#include "shell/core/services/shell_service.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace kestrelwood;

namespace {

bool isWord(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool patternHolds(std::string_view link) {
  if (link.size() > kMaxLinkLength) return false;
  for (std::string_view scheme : {"mailto:", "tel:", "http://", "https://"}) {
    if (!link.starts_with(scheme)) continue;
    const std::string_view after = link.substr(scheme.size());
    if (after.size() >= 2 && isWord(after[0]) && after[1] != '\n' && after[1] != '\r') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const LinkOpeningRules rules = makeLinkOpeningRules();
  const std::string_view link(reinterpret_cast<const char*>(data), size);

  const bool allowed = rules.allows(link);
  FUZZ_CHECK(allowed == patternHolds(link), "the pattern means what it says");

  if (linkRefusal(rules, link)) return 0;
  FUZZ_CHECK(allowed, "the Shell module opens only what the pattern allows");
  for (char c : link) {
    const auto b = static_cast<unsigned char>(c);
    FUZZ_CHECK(b >= 0x20 && b != 0x7F, "no control character reaches the desktop");
  }
  if (link.starts_with("mailto:")) {
    std::string lower(link);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto question = lower.find('?');
    if (question != std::string::npos) {
      const std::string fields = "?" + lower.substr(question + 1);
      for (std::string_view separator : {"?attach", "&attach", ";attach"})
        FUZZ_CHECK(fields.find(separator) == std::string::npos, "no attachment parameter");
    }
    const auto body = lower.find("body=");
    const std::string_view head = std::string_view(lower).substr(0, body);
    FUZZ_CHECK(head.find("%0a") == std::string::npos && head.find("%0d") == std::string::npos,
               "no encoded line break before the body");
  }
  return 0;
}
