#include "service/core/api/dismissal_endpoints.hpp"

#include <chrono>

#include "service/core/api/records.hpp"
#include "service/core/dismissals/dismissal_store.hpp"
#include "service/core/history/stored_review.hpp"
#include "service/core/repository/git_repository.hpp"

namespace kestrelwood::api {
namespace {

/// What the newest stored review of `workTree` holding `fingerprint` says
/// of it; only the fingerprint when none holds it.
dismissals::Dismissal describedDismissal(const history::ReviewStore* store, const std::string& workTree,
                                         const std::string& fingerprint) {
  dismissals::Dismissal dismissal;
  dismissal.fingerprint = fingerprint;
  if (!store) return dismissal;
  for (const auto& review : store->list(workTree)) {  // newest first
    for (const auto& s : review.suggestions) {
      if (s.fingerprint != fingerprint) continue;
      dismissal.rule = s.rule;
      dismissal.file = s.file;
      dismissal.title = s.title;
      return dismissal;
    }
  }
  return dismissal;
}

std::int64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

nlohmann::json dismissFinding(const std::string& body, const history::ReviewStore* store) {
  const auto request = readDismissRequest(body);
  const auto repo = repository::GitRepository::openWorkTree(request.repoPath);
  auto dismissal = describedDismissal(store, repo.workTree(), request.fingerprint);
  dismissal.reason = request.reason;
  dismissal.dismissedAt = history::isoTimeUtc(nowMicros());
  dismissals::DismissalStore(repo).dismiss(dismissal);
  return {{"dismissed", true}};
}

nlohmann::json undismissFinding(const std::string& body) {
  const auto request = readUndismissRequest(body);
  const auto repo = repository::GitRepository::openWorkTree(request.repoPath);
  return {{"undismissed", dismissals::DismissalStore(repo).undismiss(request.fingerprint)}};
}

}  // namespace kestrelwood::api
