#pragma once
// Reads `.kestrelwood.yml` into RepositorySettings. Strict: an unknown key,
// a value of the wrong type, an unknown catalogue rule, a pattern RE2
// refuses or text that is not YAML stops the review with a sentence naming
// the file and the line, since a review must never run silently without the
// settings the team wrote. A hostile file (too large, nested too deep,
// aliases that multiply) is refused early, in time and memory bounded by
// the caps below. Pure functions; safe from any thread.
#include <cstddef>
#include <span>
#include <string_view>

#include "service/core/repository/change_set.hpp"
#include "service/core/settings/repository_settings.hpp"

namespace kestrelwood::settings {

/// A larger file is refused unread (the linters' settings share the cap).
inline constexpr std::size_t kMaxSettingsBytes = 64 * 1024;
/// Deeper nesting is refused: no setting is more than 4 levels deep.
inline constexpr int kMaxNestingDepth = 8;
/// Values visited, an alias counted each time it is used, so that aliases
/// of aliases cannot multiply into a billion.
inline constexpr std::size_t kMaxValues = 10'000;
/// Entries of one list (`ignore`, `rules.disable`, a rule's `paths`, ...).
inline constexpr std::size_t kMaxListEntries = 1'000;
/// Entries of `custom_rules`: each is compiled for every review.
inline constexpr std::size_t kMaxCustomRules = 100;

/// Parses the text of `fileName`. Empty text (or a lone `---`) gives the
/// defaults. Throws ReviewError(BadRequest) with a sentence such as
/// `.kestrelwood.yml, line 7: "min_severity" must be one of low, medium, high.`
RepositorySettings parseRepositorySettings(std::string_view text, std::string_view fileName = kSettingsFileName);

/// The settings of the reviewed version, from its settings files: the
/// defaults when it has no `.kestrelwood.yml`. Throws as above, also for
/// a file over the size cap.
RepositorySettings settingsOfReviewedVersion(std::span<const repository::SettingsFile> files);

}  // namespace kestrelwood::settings
