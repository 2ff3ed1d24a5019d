#pragma once
// Reads a model's answer into findings. Reading is lenient: the JSON
// document may stand inside a code fence or among other text. Checking is
// strict: a finding must name a reviewed file of the change and lines that
// the change added there; anything else, and any duplicate, is dropped.
#include <string>
#include <string_view>
#include <vector>

#include "service/core/repository/change_set.hpp"
#include "service/core/review/finding.hpp"

namespace kestrelwood::providers {

struct ModelAnswer {
  std::string summary;                  // the model's own summary, one paragraph (may be empty)
  std::vector<review::Finding> findings;
  int dropped = 0;                      // findings refused by the checks
};

/// `ruleSource` prefixes each finding's rule id ("claude", ...). A finding's
/// fix is made only when its existing lines are found, by content, in the
/// reviewed version of the file at or near the lines it names, and all of
/// them are lines the change added or kept. Throws
/// review::ReviewError(ProviderFailure) when the answer holds no JSON
/// document of the expected shape.
ModelAnswer readModelAnswer(std::string_view answer, const repository::ChangeSet& changes,
                            std::string_view ruleSource);

}  // namespace kestrelwood::providers
