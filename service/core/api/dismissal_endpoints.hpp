#pragma once
// Dismissing a finding over the API, so that the reviews of its repository
// leave it out:
//   POST /dismiss   {"repo_path", "fingerprint", "reason"?}  {"dismissed": true}
//   POST /undismiss {"repo_path", "fingerprint"}             {"undismissed": true|false}
// The rule, file and title kept with a dismissal come from the newest
// stored review of the repository that holds the fingerprint, never from
// the request.
#include <nlohmann/json.hpp>
#include <string>

#include "service/core/history/review_store.hpp"

namespace kestrelwood::api {

/// Throws ReviewError(BadRequest) for a body that is not the record or a
/// folder that is no repository, dismissals::DismissalFileError when the
/// dismissal file cannot be read or written. `store` null: no stored review
/// names the finding.
nlohmann::json dismissFinding(const std::string& body, const history::ReviewStore* store);

/// Throws as dismissFinding.
nlohmann::json undismissFinding(const std::string& body);

}  // namespace kestrelwood::api
