/*
 * Each line is tested against the rules one by one: the path filter first, then an unanchored
 * search, then the rule's optional rewrite. The constructor pairs a rule with its compiled
 * pattern, and match() only walks those pairs, so a match copies out what it needs from the rule.
 * Displayed text passes through the masks, while the rewrite to apply stays as it is.
 */
#include "service/core/settings/custom_rule_engine.hpp"

#include "service/core/rules/secret_scanner.hpp"

namespace kestrelwood::settings {

CustomRuleEngine::CustomRuleEngine(std::span<const CustomRule> rules) {
  for (const auto& rule : rules) {
    std::string problem;
    if (auto pattern = compileCustomPattern(rule.pattern, problem)) compiled_.push_back({&rule, std::move(pattern)});
  }
}

std::vector<CustomRuleMatch> CustomRuleEngine::match(std::string_view filePath, int lineNumber,
                                                     std::string_view lineText,
                                                     const rules::KnownSecrets& secrets) const {
  if (lineText.ends_with('\r')) lineText.remove_suffix(1);
  const re2::StringPiece line(lineText.data(), lineText.size());
  std::vector<CustomRuleMatch> matches;
  for (const auto& [rule, pattern] : compiled_) {
    // GlobList::matches answers false for an empty list, so without the empty() test a rule that
    // gives no paths would apply to no file.
    if (!rule->paths.empty() && !rule->paths.matches(filePath)) continue;
    if (!re2::RE2::PartialMatch(line, *pattern)) continue;
    CustomRuleMatch found{.ruleId = rule->id,
                          .title = secrets.mask(rule->title),
                          .severity = rule->severity,
                          .message = secrets.mask(rule->message),
                          .line = lineNumber};
    if (rule->fix) {
      std::string fixed(lineText);
      re2::RE2::GlobalReplace(&fixed, *pattern, re2::StringPiece(rule->fix->data(), rule->fix->size()));
      // A group of the pattern may carry one of the line's secrets into the
      // fix: those are masked wherever they stand in the line shown.
      rules::KnownSecrets lineSecrets;
      for (const auto& secret : rules::findSecrets(lineText, rules::SecretScan::Masking))
        lineSecrets.add(lineText.substr(secret.begin, secret.end - secret.begin));
      // The masked copy has to be made before the move below, which gives the text of `fixed`
      // away.
      found.shownFixedLine = lineSecrets.maskOccurrences(secrets.mask(fixed));
      found.fixedLine = std::move(fixed);
    }
    matches.push_back(std::move(found));
  }
  return matches;
}

}  // namespace kestrelwood::settings
