#pragma once
// The review itself, without any of what is done with its result: load the
// change, read the repository's settings of the reviewed version, choose the
// templates, run the chosen provider, apply the settings to its findings,
// put them in reading order and leave out those the repository dismissed.
// Messages, remembered fixes and the summary are made around it
// (ReviewRunner for the service, the check command for CI).
#include <stop_token>
#include <string>
#include <vector>

#include "service/core/api/dismissed_findings.hpp"
#include "service/core/api/provider_registry.hpp"
#include "service/core/api/records.hpp"
#include "service/core/repository/change_loader.hpp"
#include "service/core/review/finding.hpp"
#include "service/core/review/provider.hpp"
#include "service/core/review/review_progress.hpp"
#include "service/core/settings/repository_settings.hpp"

namespace kestrelwood::api {

struct ReviewRun {
  repository::ChangeSet changes;  // without the files the settings ignore (skipped as IgnoredBySettings)
  settings::RepositorySettings settings;  // the reviewed version's .kestrelwood.yml (defaults without one)
  review::ProjectTemplates templates;
  bool templatesDetected = false;  // chosen from the changed files, not by the request
  std::string providerName;
  std::string providerType;
  std::vector<review::Finding> findings;  // file, line, severity (high first), rule; no repeats
  std::vector<std::string> notes;         // the provider's own sentences for the summary
  std::vector<DismissedFinding> dismissed;  // left out of `findings`: the repository dismissed them
  std::string dismissalsProblem;            // why the dismissal file could not be read; empty when it could
};

/// What a review loads of a change: every file's hunks, and the whole text
/// only of the files some reviewer reads whole (review::isReadWhole).
repository::ChangeLimits reviewLimits();

/// Runs one review, reporting its steps to `progress`. Throws ReviewError:
/// BadRequest for a request that cannot be reviewed (also for settings that
/// cannot be read, with the sentence naming the file and line), ProviderFailure when
/// the provider fails, Cancelled once `stop` is requested.
/// Thread: any; several runs may share `providers`.
ReviewRun runReview(const ReviewRequest& request, const ProviderRegistry& providers,
                    review::ReviewProgress& progress = review::ReviewProgress::ignored(), std::stop_token stop = {});

}  // namespace kestrelwood::api
