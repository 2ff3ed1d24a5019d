#pragma once
// `kestrelwood-review check`: one review without the service, for scripts
// and CI pipelines. The report goes to `out`; the exit status says whether
// the change passes: 0 nothing at or above --fail-on was found (that the
// baseline does not know), 1 something was, 2 the review could not run or a
// baseline could not be read or written (the reason is one line on `err`,
// "kestrelwood-review check: <sentence>").
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "service/check/check_options.hpp"
#include "service/check/check_report.hpp"
#include "service/core/api/provider_registry.hpp"
#include "service/core/review/provider.hpp"

namespace kestrelwood::check {

/// The providers a check may choose from, and the order "auto" tries them
/// in (empty: the listing order).
struct CheckProviders {
  std::vector<std::unique_ptr<review::Provider>> providers;
  std::vector<std::string> autoOrder;
};

/// Builds the providers; called once, and only when the command line asks
/// for a review (not for --help or a bad option). May throw: the check then
/// ends with status 2.
using ProviderFactory = std::function<CheckProviders()>;

/// Reviews `options.repo` with the chosen provider and fingerprints each
/// finding; the baseline options are the command's. Throws ReviewError:
/// BadRequest for an unknown provider, a folder that is not a working tree,
/// unknown branches or nothing to review; ProviderFailure when the provider
/// is unavailable or fails.
CheckReview runCheck(const CheckOptions& options, const api::ProviderRegistry& providers);

/// The whole command: `args` are the arguments after "check". Reads the
/// baseline before the review, writes the new one before the report.
/// Answers the exit status.
int runCheckCommand(const std::vector<std::string>& args, const ProviderFactory& makeProviders, std::FILE* out,
                    std::FILE* err);

}  // namespace kestrelwood::check
