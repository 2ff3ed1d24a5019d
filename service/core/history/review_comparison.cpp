#include "service/core/history/review_comparison.hpp"

#include <map>

namespace kestrelwood::history {

ChangeSinceLast compareWithPrevious(std::vector<StoredSuggestion>& current, const std::vector<StoredSuggestion>& previous) {
  std::map<std::string, int> unmatched;  // the last review's fingerprints not yet found again
  for (const auto& suggestion : previous) ++unmatched[suggestion.fingerprint];
  ChangeSinceLast change;
  for (auto& suggestion : current) {
    auto found = unmatched.find(suggestion.fingerprint);
    suggestion.isNew = found == unmatched.end() || found->second == 0;
    if (suggestion.isNew) {
      ++change.added;
    } else {
      --found->second;
      ++change.remaining;
    }
  }
  for (const auto& [fingerprint, count] : unmatched) change.gone += count;
  return change;
}

std::string changeSentence(const ChangeSinceLast& change) {
  return "Since the last review of these branches: " + std::to_string(change.added) + " new, " +
         std::to_string(change.remaining) + " remaining, " + std::to_string(change.gone) + " gone.";
}

}  // namespace kestrelwood::history
