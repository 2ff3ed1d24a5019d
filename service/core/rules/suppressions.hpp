#pragma once
// What users already write to silence a finding, honoured for the offline
// reviewer's own rules once they all ran: our `kestrelwood:ignore`, and the
// inline forms of the scanners our rules correspond to (gitleaks, tfsec and
// Trivy, Checkov, ansible-lint), matched through each rule's well-known ids,
// plus the skip_list and warn_list of the repository's ansible-lint settings.
// Pure functions of the findings and the reviewed files; safe from any thread.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/core/review/finding.hpp"
#include "service/core/rules/reviewed_file.hpp"

namespace kestrelwood::rules {

/// The lists of an ansible-lint settings file, entries as written (rule
/// names such as "no-changed-when", or "name[sub-rule]").
struct AnsibleLintLists {
  std::vector<std::string> skipList;
  std::vector<std::string> warnList;
};

/// Reads `skip_list` and `warn_list` from the text of an ansible-lint
/// settings file (an empty file has neither); nullopt when the text is not
/// YAML or its top is not a mapping.
std::optional<AnsibleLintLists> parseAnsibleLintLists(std::string_view yaml);

/// Drops every finding of a catalogue rule that is silenced, and lowers to
/// low those of Ansible rules on the warn list (ansible-lint only warns of
/// them). A finding is looked up in `files` by its path; its line and its
/// scope (the Terraform resource or Ansible task it belongs to, when set)
/// say where a suppression counts:
/// - `kestrelwood:ignore`, or `kestrelwood:ignore[id, ...]` naming the rule
///   by its id or any of its well-known ids: in a comment on the finding's
///   line or the scope's first line, or on a comment-only line right above
///   either; any language's comment syntax (#, //, --, ;, /* */, <!-- -->,
///   %, ', REM, ...).
/// - `gitleaks:allow` on the finding's line, for the secret rules.
/// - `tfsec:ignore:ID` and `trivy:ignore:ID` (ID the AVD id, with or
///   without "AVD-", or tfsec's long name; several on one line; an optional
///   `:exp:YYYY-MM-DD` ends it on that date, from `today` on) in a comment
///   where `kestrelwood:ignore` counts.
/// - `checkov:skip=CKV_ID` (an optional `:reason` after it) in a comment on
///   any line of the scope.
/// - `# noqa name ...` (or `# noqa: name`) on any line of the scope, naming
///   the ansible-lint rule; a bare `# noqa` silences nothing, as in
///   ansible-lint 6.
/// - the rule's ansible-lint name in `lists.skipList`.
/// Without a scope, "the scope" is the finding's line. Findings of other
/// reviewers (linters, models) are left alone: the tools honour their own.
void applySuppressions(std::vector<review::Finding>& findings, const std::vector<ReviewedFile>& files,
                       const AnsibleLintLists& lists, std::chrono::sys_days today);

/// The same for findings on the files of `files` given by pointer (the
/// rules keep only the files they still read).
void applySuppressions(std::vector<review::Finding>& findings, const std::vector<const ReviewedFile*>& files,
                       const AnsibleLintLists& lists, std::chrono::sys_days today);

}  // namespace kestrelwood::rules
