#pragma once
// The ReviewResult record the page reads: the summary and one record per
// suggestion (severity, category, file and line when it has them, the
// message, `is_new` when the service keeps a history, and the finding's
// `fingerprint`). A review's answer and a stored review are drawn the same
// way; a review that left dismissed findings out lists them under
// `dismissed`, each with its `dismissed_reason`.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "service/core/api/review_runner.hpp"

namespace kestrelwood::api {

struct SuggestionFields {
  const std::string& severity;
  const std::string& category;
  const std::string& file;  // left out when empty
  int line = 0;             // left out when 0
  const std::string& message;
  std::optional<bool> isNew;
  const std::string& fingerprint;  // left out when empty
};

nlohmann::json suggestionRecord(const SuggestionFields& fields);

/// {"summary": ..., "suggestions": [...]}, and "dismissed": [...] when
/// the review left any out.
nlohmann::json reviewResultRecord(const ReviewOutcome& outcome);

}  // namespace kestrelwood::api
