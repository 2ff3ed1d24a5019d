#include "service/core/api/review_history.hpp"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <optional>

#include "service/core/history/review_comparison.hpp"
#include "service/core/history/review_id.hpp"
#include "service/core/repository/git_repository.hpp"
#include "service/core/review_error.hpp"
#include "service/core/rules/masking.hpp"

namespace kestrelwood::api {
namespace {

/// The fixes that may be written to disk: a fix whose lines hold a secret
/// (found on the line itself or elsewhere in the change) is left out, so
/// the store never holds one in the clear; its suggestion is then applied
/// only while this process remembers it.
class FixFilter {
 public:
  explicit FixFilter(const repository::ChangeSet& changes) : changes_(changes) {}

  std::optional<review::Fix> storable(const std::optional<review::Fix>& fix) {
    if (!fix) return std::nullopt;
    if (!secrets_) secrets_ = rules::secretsInChange(changes_);
    for (const auto* lines : {&fix->originalLines, &fix->replacementLines}) {
      for (const auto& line : *lines) {
        if (secrets_->mask(line) != line) return std::nullopt;
      }
    }
    return fix;
  }

 private:
  const repository::ChangeSet& changes_;
  std::optional<rules::KnownSecrets> secrets_;  // found once, at the first fix
};

}  // namespace

void ReviewHistory::record(const FinishedReview& review, ReviewOutcome& outcome) {
  if (!store_) return;
  history::StoredReview stored;
  stored.id = review.id.empty() ? history::newReviewId() : review.id;
  stored.startedAtMicros = review.startedAt;
  stored.repoPath = review.changes.workTree;
  stored.baseBranch = review.changes.baseBranch;
  stored.targetBranch = review.changes.targetBranch;
  stored.provider = review.provider;
  FixFilter fixes(review.changes);
  for (std::size_t i = 0; i < outcome.suggestions.size() && i < review.findings.size(); ++i) {
    const auto& s = outcome.suggestions[i];
    stored.suggestions.push_back({s.severity, s.category, s.file, s.line, s.message, s.fingerprint, true,
                                  fixes.storable(review.findings[i].fix), s.ruleId, s.title});
  }

  const auto previous = store_->newest(stored.repoPath, stored.baseBranch, stored.targetBranch);
  // A finding dismissed since then was left out, not fixed: it is not "gone".
  std::vector<history::StoredSuggestion> before;
  if (previous) {
    std::copy_if(previous->suggestions.begin(), previous->suggestions.end(), std::back_inserter(before),
                 [&](const history::StoredSuggestion& s) {
                   return std::find(review.dismissed.begin(), review.dismissed.end(), s.fingerprint) ==
                          review.dismissed.end();
                 });
  }
  auto change = history::compareWithPrevious(stored.suggestions, before);
  // A finding the last review left out as dismissed and this one shows
  // again (restored, or no longer dismissed) was seen before: not new.
  if (previous) {
    for (auto& s : stored.suggestions) {
      if (!s.isNew || std::find(previous->dismissed.begin(), previous->dismissed.end(), s.fingerprint) ==
                          previous->dismissed.end())
        continue;
      s.isNew = false;
      --change.added;
      ++change.remaining;
    }
  }
  stored.dismissed = review.dismissed;
  if (previous) outcome.summary += " " + history::changeSentence(change);
  for (std::size_t i = 0; i < stored.suggestions.size(); ++i) outcome.suggestions[i].isNew = stored.suggestions[i].isNew;
  stored.summary = outcome.summary;
  outcome.id = stored.id;

  try {
    store_->save(stored);
  } catch (const std::exception& error) {
    std::cerr << "kestrelwood-review: the review was not stored in " << store_->folder() << ": " << error.what()
              << std::endl;
  }
}

void ReviewHistory::restoreFixes(const std::string& repoPath, apply::FixRegistry& fixes) {
  if (!store_) return;
  // Held throughout: an apply that arrives meanwhile waits for the fixes.
  const std::lock_guard lock(restoredMutex_);
  if (!restored_.insert(repoPath).second) return;
  std::string workTree;
  try {
    workTree = repository::GitRepository::openWorkTree(repoPath).workTree();
  } catch (const review::ReviewError&) {
    return;  // the apply itself says what is wrong with the folder
  }
  const auto stored = store_->list(workTree);
  // Newest first: of two stored fixes with one key, the newer is kept.
  for (const auto& review : stored) {
    for (const auto& s : review.suggestions) {
      const apply::FixKey key{workTree, s.file, s.line, s.message};
      if (s.fix && !fixes.find(key)) fixes.remember(key, *s.fix);
    }
  }
}

}  // namespace kestrelwood::api
