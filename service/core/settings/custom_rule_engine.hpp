#pragma once
// Runs the repository's custom rules over added lines: each pattern
// compiled once per review (RE2: time linear in the line, memory capped),
// each rule limited to the files its `paths` select. What a match shows is
// masked as the secret rules mask theirs, so a matched secret never appears
// in clear; the fix keeps the file's real text, since it is applied by
// content. Thread: match() only reads, so one engine may serve many threads.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "service/core/review/finding.hpp"
#include "service/core/rules/masking.hpp"
#include "service/core/settings/custom_pattern.hpp"
#include "service/core/settings/repository_settings.hpp"

namespace kestrelwood::settings {

/// One custom rule's match on one line.
struct CustomRuleMatch {
  std::string ruleId;
  std::string title;  // masked
  review::Severity severity = review::Severity::Medium;
  std::string message;  // masked
  int line = 0;
  /// With a `fix`: the line with every match of the pattern rewritten
  /// (real text, for the apply) and the same line masked (for display).
  std::optional<std::string> fixedLine;
  std::optional<std::string> shownFixedLine;
};

class CustomRuleEngine {
 public:
  /// Compiles every rule's pattern. The rules come from
  /// parseRepositorySettings, which refused the patterns RE2 does not
  /// accept; a rule whose pattern fails here all the same is left out.
  /// Keeps pointers into `rules`, which must outlive the engine.
  explicit CustomRuleEngine(std::span<const CustomRule> rules);

  bool empty() const { return compiled_.empty(); }

  /// The matches of the rules that apply to `filePath` on the added line
  /// `lineText` (its number `lineNumber`; a trailing '\r' is not matched
  /// and not kept in the fix), one per rule, in the rules' order. `secrets`
  /// are the change's known secret values, masked too.
  std::vector<CustomRuleMatch> match(std::string_view filePath, int lineNumber, std::string_view lineText,
                                     const rules::KnownSecrets& secrets) const;

 private:
  struct Compiled {
    const CustomRule* rule;
    std::unique_ptr<const re2::RE2> pattern;
  };
  std::vector<Compiled> compiled_;
};

}  // namespace kestrelwood::settings
