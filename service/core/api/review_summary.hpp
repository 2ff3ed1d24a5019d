#pragma once
// The one-paragraph summary of a review: what was reviewed, with what, what
// was found and what was left out (also as dismissed).
#include <string>
#include <vector>

#include "service/core/repository/change_set.hpp"
#include "service/core/review/finding.hpp"
#include "service/core/review/provider.hpp"

namespace kestrelwood::api {

struct SummaryFacts {
  const repository::ChangeSet& changes;
  review::ProjectTemplates templates;
  bool templatesDetected = false;  // chosen from the changed files, not by the request
  std::string providerName;
  const std::vector<review::Finding>& findings;
  const std::vector<std::string>& notes;  // the provider's own sentences
  std::size_t dismissed = 0;              // findings left out as dismissed
  std::string dismissalsProblem = {};     // why the dismissal file could not be read; empty when it could
};

std::string summarizeReview(const SummaryFacts& facts);

}  // namespace kestrelwood::api
