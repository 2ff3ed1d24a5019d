#pragma once
// The repository's ansible-lint settings, made safe to hand to ansible-lint:
// only the keys that choose and weigh rules are kept. `rulesdir` (Python
// rules loaded from folders the branch names) and the like would run code
// of the branch under review, which a review must never do.
#include <optional>
#include <string>
#include <string_view>

namespace kestrelwood::providers {

/// Where the safe copy is written in the linters' folder.
inline constexpr std::string_view kSafeAnsibleLintSettingsPath = ".kestrelwood-lint/ansible-lint.yml";

/// `text` with only skip_list, warn_list, enable_list, exclude_paths,
/// profile, kinds and the naming settings kept, as YAML; nothing when the
/// text is not a YAML mapping (ansible-lint then runs with its defaults).
std::optional<std::string> safeAnsibleLintSettings(std::string_view text);

}  // namespace kestrelwood::providers
