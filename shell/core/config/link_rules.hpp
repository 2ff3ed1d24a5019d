#pragma once
// Which links the Shell module may hand to the desktop's default handler.
#include <map>
#include <regex>
#include <string>
#include <string_view>

namespace kestrelwood {

/// Web, mail and telephone addresses with at least one word character after
/// the scheme. `\w` is ASCII here (std::regex ECMAScript grammar).
inline constexpr std::string_view kLinkOpeningPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

struct LinkOpeningRules {
  std::string pattern;
  std::regex compiled;
  // Named command scopes of the Shell module; none are configured.
  std::map<std::string, std::string> namedCommandScopes;

  /// True when `link` may be opened.
  bool allows(std::string_view link) const;
};

/// Compiles `pattern`; throws StartupError when it is not a valid expression.
LinkOpeningRules makeLinkOpeningRules(std::string_view pattern = kLinkOpeningPattern);

}  // namespace kestrelwood
