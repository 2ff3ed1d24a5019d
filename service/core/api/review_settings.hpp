#pragma once
// What the repository's .kestrelwood.yml changes in a review, as steps of
// the review run: the ignored files left out before any reviewer runs, the
// guidelines an AI reviewer puts in its prompts, and, once the reviewer is
// done, the custom rules' findings added and the rule settings applied.
#include <mutex>
#include <vector>

#include "service/core/repository/change_set.hpp"
#include "service/core/review/finding.hpp"
#include "service/core/review/provider.hpp"
#include "service/core/rules/masking.hpp"
#include "service/core/settings/repository_settings.hpp"

namespace kestrelwood::api {

/// Moves the reviewed files that `settings.ignore` matches to the skipped
/// files (SkipReason::IgnoredBySettings), both lists kept in path order. A
/// file the loader skipped already keeps its own reason. The settings files
/// stay where the settings and the linters read them.
void leaveOutIgnoredFiles(repository::ChangeSet& changes, const settings::RepositorySettings& settings);

/// The change's known secret values (rules::secretsInChange), found once,
/// when a step first needs them: a review whose settings mask nothing never
/// pays for them. Thread: get() may be called from several threads.
class ChangeSecrets {
 public:
  explicit ChangeSecrets(const repository::ChangeSet& changes) : changes_(changes) {}
  const rules::KnownSecrets& get();

 private:
  const repository::ChangeSet& changes_;
  std::once_flag once_;
  rules::KnownSecrets values_;
};

/// The repository's guidelines for the prompts of an AI reviewer, built for
/// the files each prompt shows (a path instruction only with the files it
/// matches), masked with the change's secrets; empty when the repository
/// gives none. Keeps references to the arguments, which must outlive it.
review::GuidelinesForFiles guidelinesForPrompts(const repository::ChangeSet& changes,
                                                const settings::RepositorySettings& settings, ChangeSecrets& secrets);

/// Adds the custom rules' findings on `changes` to `findings`, then drops
/// the findings of `rules.disable`, gives the rules of `rules.severity`
/// their severity, and drops what is below `min_severity` (with those
/// severities). Findings of every reviewer alike; the order is left to the
/// caller.
void applySettings(std::vector<review::Finding>& findings, const repository::ChangeSet& changes,
                   const settings::RepositorySettings& settings, ChangeSecrets& secrets);

}  // namespace kestrelwood::api
