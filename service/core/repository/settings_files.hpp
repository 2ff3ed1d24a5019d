#pragma once
// The settings files of the linters the offline reviewer runs, as the
// reviewed version holds them at the top of its tree: each linter finds its
// own in the linters' copy as it would in the repository, and the rules read
// what the repository's .ansible-lint skips. The names and the look-up are
// inline, since the rules and the linters do not link the repository layer.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "service/core/repository/change_set.hpp"

struct git_oid;

namespace kestrelwood::repository {

class GitRepository;

/// Each tool's names, in the order the tool prefers them.
inline constexpr std::array<std::string_view, 2> kShellcheckSettingsNames = {".shellcheckrc", "shellcheckrc"};
inline constexpr std::array<std::string_view, 3> kYamllintSettingsNames = {".yamllint", ".yamllint.yaml",
                                                                           ".yamllint.yml"};
inline constexpr std::array<std::string_view, 5> kAnsibleLintSettingsNames = {
    ".ansible-lint", ".ansible-lint.yml", ".ansible-lint.yaml", ".config/ansible-lint.yml",
    ".config/ansible-lint.yaml"};

/// The reviewer's own settings and the repository's review guidelines.
inline constexpr std::array<std::string_view, 3> kReviewSettingsNames = {".kestrelwood.yml", "AGENTS.md", "REVIEW.md"};

/// A larger settings file is left out: settings are a few lines.
inline constexpr std::uint64_t kMaxSettingsFileBytes = 64 * 1024;

struct SettingsText {
  std::string_view path;
  std::string_view text;
};

/// The first of `names` that `changes` holds: the reviewed version's
/// settings file of that name, or else a changed file of that path that was
/// not deleted (a change put together without its settings files). Views
/// into `changes`.
inline std::optional<SettingsText> findSettings(const ChangeSet& changes, std::span<const std::string_view> names) {
  for (const auto name : names) {
    for (const auto& file : changes.settingsFiles)
      if (file.path == name) return SettingsText{file.path, file.text};
    for (const auto& file : changes.files)
      if (file.path == name && file.kind != ChangeKind::Deleted) return SettingsText{file.path, file.newText};
  }
  return std::nullopt;
}

/// Reads every settings file named above from the reviewed version: the
/// tree of `commit`, or `repo`'s working tree when `commit` is null. Only
/// regular files of at most kMaxSettingsFileBytes are read; a symbolic link
/// (also one on a folder of the way) is never followed, so nothing outside
/// the working tree is read. A file that is missing, too large or
/// unreadable is left out, but for a review settings file too large, which
/// is kept as `tooLarge`. Ordered by path.
std::vector<SettingsFile> readSettingsFiles(const GitRepository& repo, const git_oid* commit);

}  // namespace kestrelwood::repository
