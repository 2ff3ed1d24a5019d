#pragma once
// The offline reviewer's rules, one row each: what a finding of the rule is
// called, how bad it is, why it matters, what to do, and the ids other
// scanners know it by. The scanners refer to rows by id and write no rule
// text of their own beyond a finding's detail (the masked value, the ports);
// SARIF, `kestrelwood-review rules` and plain-text reports draw from here.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "service/core/review/finding.hpp"

namespace kestrelwood::rules {

/// Which scanner of ours runs a rule; it fixes the templates the rule applies to.
enum class RuleFamily { Secrets, DiffSmells, Terraform, Ansible };

/// Ids of the same check in well-known scanners; several ids are separated
/// by ", ", an empty field means the scanner has no such check.
struct KnownIds {
  std::string_view ansibleLint = {};  // ansible-lint rule name
  std::string_view avd = {};          // Trivy / tfsec AVD id, without the "AVD-" prefix
  std::string_view tfsec = {};        // tfsec's long check name
  std::string_view checkov = {};      // Checkov CKV id
  std::string_view gitleaks = {};     // gitleaks rule id
  std::string_view tflint = {};       // tflint rule name
};

/// One rule. Texts are single paragraphs in the page's light markdown
/// (backticks for code); they never name a file or a line number, which a
/// card already shows, and never promise a fix "as below": the message adds
/// that only when it carries one.
struct Rule {
  std::string_view id;
  review::Severity severity = review::Severity::Medium;
  std::string_view category;
  RuleFamily family = RuleFamily::DiffSmells;
  std::string_view title;
  std::string_view explanation;
  std::string_view recommendation;
  KnownIds knownAs;
};

/// Every rule, grouped by family, each id once.
std::span<const Rule> ruleCatalogue();

/// The row of `id`, or nullptr when the catalogue has none (a linter's or a
/// model's rule).
const Rule* findRule(std::string_view id);

/// The row of `id`, which must be in the catalogue: an unknown id is a
/// programming error and throws std::logic_error.
const Rule& catalogueRule(std::string_view id);

/// "secrets", "diff-smells", "terraform", "ansible".
std::string_view familyWord(RuleFamily family);

/// The review templates a family's rules run under ("generic", "terraform",
/// "ansible"): secrets and diff smells under all of them.
std::vector<std::string_view> templatesOf(RuleFamily family);

/// The ids of one `KnownIds` field, split at ", ".
std::vector<std::string_view> splitIds(std::string_view ids);

}  // namespace kestrelwood::rules
