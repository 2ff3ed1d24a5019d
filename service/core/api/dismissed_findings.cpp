#include "service/core/api/dismissed_findings.hpp"

#include <iostream>
#include <optional>

#include "service/core/dismissals/dismissal_store.hpp"
#include "service/core/history/finding_fingerprint.hpp"
#include "service/core/repository/git_repository.hpp"

namespace kestrelwood::api {
namespace {

/// The reason of the dismissal that names `fingerprint`; nullopt when none does.
std::optional<std::string> dismissalReason(const std::string& fingerprint,
                                           const std::vector<dismissals::Dismissal>& clone,
                                           std::span<const settings::Dismissal> shared) {
  for (const auto& d : clone)
    if (d.fingerprint == fingerprint) return d.reason;
  for (const auto& d : shared)
    if (namesFingerprint(d.fingerprint, fingerprint)) return d.reason;
  return std::nullopt;
}

}  // namespace

bool namesFingerprint(std::string_view written, std::string_view fingerprint) {
  if (written.empty() || fingerprint.empty()) return false;
  return written.size() <= fingerprint.size() ? fingerprint.starts_with(written) : written.starts_with(fingerprint);
}

LeftOutFindings leaveOutDismissed(const repository::ChangeSet& changes, std::span<const settings::Dismissal> shared,
                                  std::vector<review::Finding>& findings) {
  LeftOutFindings leftOut;
  std::vector<dismissals::Dismissal> clone;
  try {
    clone = dismissals::DismissalStore(repository::GitRepository::openWorkTree(changes.workTree)).read();
  } catch (const dismissals::DismissalFileError& error) {
    leftOut.problem = error.what();
    std::cerr << "kestrelwood-review: " << leftOut.problem << std::endl;
  }
  if (clone.empty() && shared.empty()) return leftOut;

  std::vector<review::Finding> kept;
  kept.reserve(findings.size());
  for (auto& finding : findings) {
    auto fingerprint = history::fingerprintFinding(changes, finding);
    if (auto reason = dismissalReason(fingerprint, clone, shared)) {
      leftOut.findings.push_back({std::move(finding), std::move(fingerprint), std::move(*reason)});
    } else {
      kept.push_back(std::move(finding));
    }
  }
  findings = std::move(kept);
  return leftOut;
}

}  // namespace kestrelwood::api
