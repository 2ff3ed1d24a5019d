#pragma once
// One finished review as the history keeps it: when and what was reviewed,
// with which provider, the summary and suggestions the page was given (with
// each finding's fingerprint) and the fixes an apply needs, so that a
// suggestion stays appliable after the service restarts. Its JSON form
// carries a format version; a file of another version is not read.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "service/core/review/finding.hpp"

namespace kestrelwood::history {

inline constexpr int kStoredReviewFormat = 1;

struct StoredSuggestion {
  std::string severity;  // "high", "medium" or "low"
  std::string category;
  std::string file;  // empty: not about one file
  int line = 0;      // 0: not about one line
  std::string message;
  std::string fingerprint;  // see finding_fingerprint.hpp
  bool isNew = true;        // not found in the previous review of the same branches
  std::optional<review::Fix> fix;
  std::string rule = {};   // the finding's rule id; empty for a reviewer without ids
  std::string title = {};  // the finding's title (a secret's already masked)
};

struct SeverityCounts {
  int high = 0;
  int medium = 0;
  int low = 0;
};

struct StoredReview {
  std::string id;  // see review_id.hpp
  std::int64_t startedAtMicros = 0;  // since the Unix epoch
  std::string repoPath;  // the top of the working tree
  std::string baseBranch;
  std::string targetBranch;
  std::string provider;  // the provider's type word ("local", "claude", ...)
  std::string summary;
  std::vector<StoredSuggestion> suggestions;
  // Fingerprints of the findings the review left out as dismissed: seen
  // before, so a finding restored later is not new.
  std::vector<std::string> dismissed = {};

  SeverityCounts counts() const;
};

/// Now, in microseconds since the Unix epoch; later than any time this
/// process answered before, so reviews started at once still have an order.
std::int64_t reviewStartTime();

/// "2026-05-04T03:02:01.123Z": ISO 8601 in UTC, to the millisecond.
std::string isoTimeUtc(std::int64_t microsSinceEpoch);

nlohmann::json storedReviewJson(const StoredReview& review);
/// Throws std::runtime_error (a short reason) for another format version or
/// a field missing or of the wrong type.
StoredReview readStoredReview(const nlohmann::json& json);

}  // namespace kestrelwood::history
