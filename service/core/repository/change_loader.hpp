#pragma once
// Loads the change a review looks at: what the target branch changed since
// its merge base with the base branch, parsed into files, hunks and lines.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "service/core/repository/change_set.hpp"

namespace kestrelwood::repository {

struct ChangeLimits {
  std::uint64_t maxFileBytes = 1024 * 1024;  // a larger file (either version) is skipped as TooLarge
  /// Which reviewed files keep their whole text in FileChange::newText (given
  /// the path and the whole text); the others keep only the lines their
  /// hunks show (see hunkLinesOf). Empty: every file is kept whole.
  std::function<bool(std::string_view path, std::string_view text)> keepsWholeText = nullptr;
};

/// The changes of `targetBranch` since its merge base with `baseBranch`.
/// Branch names resolve as a local branch, then as a remote-tracking one
/// ("origin/main"); an empty target means the checked-out branch (or HEAD's
/// commit when detached). When the target is the checked-out branch, the
/// working tree's uncommitted and untracked changes are part of the change.
/// Throws ReviewError(BadRequest) with a sentence the user can act on:
/// unknown branch, unrelated histories, nothing to review, no commits yet.
ChangeSet loadChangeSet(const std::string& folder, const std::string& baseBranch, const std::string& targetBranch,
                        const ChangeLimits& limits = {});

}  // namespace kestrelwood::repository
