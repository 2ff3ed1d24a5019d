#include "shell/core/config/link_rules.hpp"

#include "shell/core/config/startup_error.hpp"

namespace kestrelwood {

bool LinkOpeningRules::allows(std::string_view link) const {
  if (link.size() > kMaxLinkLength) return false;
  // The pattern is anchored with "^", so a search only finds a match that
  // starts at the beginning of the link.
  return std::regex_search(link.begin(), link.end(), compiled);
}

LinkOpeningRules makeLinkOpeningRules(std::string_view pattern) {
  LinkOpeningRules rules;
  rules.pattern = std::string(pattern);
  try {
    rules.compiled = std::regex(rules.pattern, std::regex::ECMAScript);
  } catch (const std::regex_error& e) {
    throw StartupError("the link-opening pattern does not compile: " + std::string(e.what()));
  }
  return rules;
}

}  // namespace kestrelwood
