#pragma once
// What changed since the last review of the same branches: each finding
// of the new review is new or remains (by fingerprint), and the last
// review's findings that are not found again are gone. A fingerprint that
// occurs twice counts twice: two identical findings in a file are two.
#include <string>
#include <vector>

#include "service/core/history/stored_review.hpp"

namespace kestrelwood::history {

struct ChangeSinceLast {
  int added = 0;  // findings new in this review
  int remaining = 0;
  int gone = 0;  // the last review's findings not found again
};

/// Sets `isNew` on each of `current` and counts.
ChangeSinceLast compareWithPrevious(std::vector<StoredSuggestion>& current, const std::vector<StoredSuggestion>& previous);

/// "Since the last review of these branches: 2 new, 3 remaining, 1 gone."
std::string changeSentence(const ChangeSinceLast& change);

}  // namespace kestrelwood::history
