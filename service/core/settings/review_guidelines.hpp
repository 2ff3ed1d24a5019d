#pragma once
// The extra instructions the AI reviewers get from the repository: its
// `instructions`, the `path_instructions` whose pattern matches a reviewed
// file, the "Review guidelines" section of AGENTS.md and REVIEW.md at the
// top of the tree, in that order. Masked like the change before they leave
// the machine, and bounded: what does not fit in kMaxGuidelineCharacters is
// shortened or left out, and a note for the summary names it. Pure.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "service/core/repository/change_set.hpp"
#include "service/core/review/provider.hpp"
#include "service/core/rules/masking.hpp"
#include "service/core/settings/repository_settings.hpp"

namespace kestrelwood::settings {

/// All the guidelines together, headings included, in characters (code
/// points): what one prompt carries of them.
inline constexpr std::size_t kMaxGuidelineCharacters = review::kMaxGuidelineCharacters;

/// The text (empty when the repository gives none) and the sentences for
/// the summary: what was cut or not read.
using ReviewGuidelines = review::PromptGuidelines;

/// `reviewedPaths` are the reviewed files; `files` the reviewed version's
/// settings files (AGENTS.md and REVIEW.md are looked up there); `secrets`
/// the change's known secret values, masked wherever they stand.
ReviewGuidelines buildReviewGuidelines(const RepositorySettings& settings, std::span<const std::string> reviewedPaths,
                                       std::span<const repository::SettingsFile> files,
                                       const rules::KnownSecrets& secrets);

/// The body of the first Markdown heading titled "Review guidelines" (any
/// level, any letter case), up to the next heading of the same or a higher
/// level; headings inside fenced code do not count. Nullopt without one.
std::optional<std::string_view> reviewGuidelinesSection(std::string_view markdown);

}  // namespace kestrelwood::settings
