#pragma once
// Leaves out of a review the findings its repository dismissed: by the
// fingerprints of the dismissal file in the repository's git folder (one
// clone's own, see dismissal_store.hpp) and of the `dismissed:` list of the
// reviewed version's .kestrelwood.yml (shared through the branch). Since a
// fingerprint holds the text of the lines a finding concerns, an edit of
// those lines brings the finding back by itself.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "service/core/repository/change_set.hpp"
#include "service/core/review/finding.hpp"
#include "service/core/settings/repository_settings.hpp"

namespace kestrelwood::api {

struct DismissedFinding {
  review::Finding finding;
  std::string fingerprint;
  std::string reason;  // as the dismissal gave it; may be empty
};

struct LeftOutFindings {
  std::vector<DismissedFinding> findings;
  // The dismissal file's sentence when it could not be read (its
  // dismissals then left nothing out); empty when it could.
  std::string problem;
};

/// Whether the fingerprint written in .kestrelwood.yml (8 to 64 hex digits)
/// names `fingerprint`: the shorter of the two begins the longer, as a
/// short commit id names a commit.
bool namesFingerprint(std::string_view written, std::string_view fingerprint);

/// Moves each dismissed finding out of `findings` (both keep their order):
/// those of the dismissal file and of `shared`, the reviewed version's
/// `dismissed:` list. A dismissal file that cannot be read costs one log
/// line on standard error and sets `problem`; the review goes on without it.
LeftOutFindings leaveOutDismissed(const repository::ChangeSet& changes, std::span<const settings::Dismissal> shared,
                                  std::vector<review::Finding>& findings);

}  // namespace kestrelwood::api
