#pragma once
// The repository's custom rules as findings: run over the added lines of
// the reviewed files in every review, whichever reviewer was chosen, since
// they are the team's own deterministic checks. A finding reads like one of
// the catalogue's (title, explanation, recommendation) and, when the rule
// has a fix, carries a fix that replaces exactly the matched line; what it
// shows is masked, the fix keeps the file's real text. Pure.
#include <span>
#include <vector>

#include "service/core/repository/change_set.hpp"
#include "service/core/review/finding.hpp"
#include "service/core/rules/masking.hpp"
#include "service/core/settings/repository_settings.hpp"

namespace kestrelwood::settings {

/// What a custom rule's finding is filed under: the settings give it no
/// category of its own, and a team's rule mostly keeps the code as the team
/// wants it.
inline constexpr std::string_view kCustomRuleCategory = "maintainability";

/// The matches of `rules` on the added lines of the files of `changes`, in
/// file and line order. `secrets` are the change's known secret values.
std::vector<review::Finding> customRuleFindings(std::span<const CustomRule> rules, const repository::ChangeSet& changes,
                                                const rules::KnownSecrets& secrets);

}  // namespace kestrelwood::settings
