/*
 * Builds the JSON for a finished review and for single suggestions. Kept and dismissed suggestions
 * pass through the same field-by-field function, so they differ only by the reason added to
 * dismissed ones.
 */
#include "service/core/api/result_record.hpp"

namespace kestrelwood::api {

nlohmann::json suggestionRecord(const SuggestionFields& fields) {
  nlohmann::json entry = {{"severity", fields.severity}, {"category", fields.category}};
  if (!fields.file.empty()) entry["file"] = fields.file;
  // Line numbers count from 1, so zero and negative values leave the field out.
  if (fields.line > 0) entry["line"] = fields.line;
  entry["message"] = fields.message;
  // Tests whether a value is set, not the value itself: false is still written, and only an unset
  // one is left out.
  if (fields.isNew) entry["is_new"] = *fields.isNew;
  if (!fields.fingerprint.empty()) entry["fingerprint"] = fields.fingerprint;
  return entry;
}

namespace {

nlohmann::json recordOf(const Suggestion& s) {
  return suggestionRecord({s.severity, s.category, s.file, s.line, s.message, s.isNew, s.fingerprint});
}

}  // namespace

nlohmann::json reviewResultRecord(const ReviewOutcome& outcome) {
  nlohmann::json suggestions = nlohmann::json::array();
  for (const auto& s : outcome.suggestions) suggestions.push_back(recordOf(s));
  nlohmann::json result = {{"summary", outcome.summary}, {"suggestions", std::move(suggestions)}};
  if (!outcome.dismissed.empty()) {
    nlohmann::json dismissed = nlohmann::json::array();
    for (const auto& d : outcome.dismissed) {
      auto entry = recordOf(d.suggestion);
      entry["dismissed_reason"] = d.reason;
      dismissed.push_back(std::move(entry));
    }
    result["dismissed"] = std::move(dismissed);
  }
  return result;
}

}  // namespace kestrelwood::api
