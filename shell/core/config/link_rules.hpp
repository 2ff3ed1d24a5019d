#pragma once
// Which links the Shell module may hand to the desktop's default handler.
#include <cstddef>
#include <map>
#include <regex>
#include <string>
#include <string_view>

namespace kestrelwood {

/// Web, mail and telephone addresses with at least one word character after
/// the scheme. `\w` is ASCII here (std::regex ECMAScript grammar).
inline constexpr std::string_view kLinkOpeningPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

/// Longer links are never allowed. The standard library's regular-expression
/// engine recurses about once per character of the link, and a link of some
/// tens of kilobytes exhausts a thread's stack and ends the process.
inline constexpr std::size_t kMaxLinkLength = 8192;

struct LinkOpeningRules {
  std::string pattern;
  std::regex compiled;
  // Named command scopes of the Shell module; none are configured.
  std::map<std::string, std::string> namedCommandScopes;

  /// True when `link` matches the pattern and is at most kMaxLinkLength
  /// bytes long.
  bool allows(std::string_view link) const;
};

/// Compiles `pattern`; throws StartupError when it is not a valid expression.
LinkOpeningRules makeLinkOpeningRules(std::string_view pattern = kLinkOpeningPattern);

}  // namespace kestrelwood
