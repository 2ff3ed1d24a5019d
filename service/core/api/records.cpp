#include "service/core/api/records.hpp"

#include <limits>
#include <nlohmann/json.hpp>

#include "service/core/review_error.hpp"

namespace kestrelwood::api {
namespace {

using nlohmann::json;

json parseObject(const std::string& body) {
  json value = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) throw review::badRequest("The request body is not valid JSON.");
  if (!value.is_object()) throw review::badRequest("The request body must be a JSON object.");
  return value;
}

std::string requiredString(const json& record, const char* field) {
  const auto it = record.find(field);
  if (it == record.end() || it->is_null()) throw review::badRequest(std::string("The field \"") + field + "\" is missing.");
  if (!it->is_string()) throw review::badRequest(std::string("The field \"") + field + "\" must be a string.");
  return it->get<std::string>();
}

/// A field left out, null or empty counts as unset.
std::optional<std::string> optionalString(const json& record, const char* field) {
  const auto it = record.find(field);
  if (it == record.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw review::badRequest(std::string("The field \"") + field + "\" must be a string.");
  auto value = it->get<std::string>();
  if (value.empty()) return std::nullopt;
  return value;
}

int requiredLineNumber(const json& record, const char* field) {
  const auto it = record.find(field);
  if (it == record.end() || it->is_null()) throw review::badRequest(std::string("The field \"") + field + "\" is missing.");
  const bool integral = it->is_number_integer() ||
                        (it->is_number_float() && it->get<double>() == static_cast<double>(static_cast<long long>(it->get<double>())));
  if (!integral) throw review::badRequest(std::string("The field \"") + field + "\" must be a whole number.");
  const double value = it->get<double>();
  if (value < 0 || value > std::numeric_limits<int>::max()) {
    throw review::badRequest(std::string("The field \"") + field + "\" is out of range.");
  }
  return static_cast<int>(value);
}

}  // namespace

PathRequest readPathRequest(const std::string& body) {
  const json record = parseObject(body);
  return {requiredString(record, "path")};
}

ReviewRequest readReviewRequest(const std::string& body) {
  const json record = parseObject(body);
  ReviewRequest request;
  request.path = requiredString(record, "path");
  request.baseBranch = requiredString(record, "base_branch");
  request.targetBranch = optionalString(record, "target_branch").value_or("");
  request.projectType = optionalString(record, "project_type");
  request.aiProvider = optionalString(record, "ai_provider");
  return request;
}

ApplySuggestionRequest readApplySuggestionRequest(const std::string& body) {
  const json record = parseObject(body);
  ApplySuggestionRequest request;
  request.repoPath = requiredString(record, "repo_path");
  request.filePath = requiredString(record, "file_path");
  request.lineNumber = requiredLineNumber(record, "line_number");
  request.suggestion = requiredString(record, "suggestion");
  // `original_line` is always null from the page; the fix comes from the
  // review that produced the suggestion, never from the request.
  return request;
}

}  // namespace kestrelwood::api
