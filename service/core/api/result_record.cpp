#include "service/core/api/result_record.hpp"

namespace kestrelwood::api {

nlohmann::json suggestionRecord(const SuggestionFields& fields) {
  nlohmann::json entry = {{"severity", fields.severity}, {"category", fields.category}};
  if (!fields.file.empty()) entry["file"] = fields.file;
  if (fields.line > 0) entry["line"] = fields.line;
  entry["message"] = fields.message;
  if (fields.isNew) entry["is_new"] = *fields.isNew;
  return entry;
}

nlohmann::json reviewResultRecord(const ReviewOutcome& outcome) {
  nlohmann::json suggestions = nlohmann::json::array();
  for (const auto& s : outcome.suggestions) {
    suggestions.push_back(suggestionRecord({s.severity, s.category, s.file, s.line, s.message, s.isNew}));
  }
  return {{"summary", outcome.summary}, {"suggestions", std::move(suggestions)}};
}

}  // namespace kestrelwood::api
