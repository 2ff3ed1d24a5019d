#include "service/core/api/records.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "service/core/dismissals/dismissal_list.hpp"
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

/// A path the operating system can take: C file calls would stop at a NUL
/// byte and act on a path the client did not send.
std::string requiredPath(const json& record, const char* field) {
  auto path = requiredString(record, field);
  if (path.find('\0') != std::string::npos)
    throw review::badRequest(std::string("The field \"") + field + "\" holds a NUL character, which no path can contain.");
  return path;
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

/// A whole number, read into an int: below 1 as -1 (no line of any file),
/// above the int range as its largest value (beyond any file), so that the
/// apply refuses it with a sentence rather than the record being refused.
int requiredLineNumber(const json& record, const char* field) {
  const auto it = record.find(field);
  if (it == record.end() || it->is_null()) throw review::badRequest(std::string("The field \"") + field + "\" is missing.");
  const bool integral = it->is_number_integer() || it->is_number_unsigned() ||
                        (it->is_number_float() && std::isfinite(it->get<double>()) &&
                         it->get<double>() == std::trunc(it->get<double>()));
  if (!integral) throw review::badRequest(std::string("The field \"") + field + "\" must be a whole number.");
  const double value = it->is_number_unsigned() ? static_cast<double>(it->get<std::uint64_t>()) : it->get<double>();
  if (value < 1) return -1;
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

std::string requiredFingerprint(const json& record) {
  auto fingerprint = requiredString(record, "fingerprint");
  if (!dismissals::isFingerprint(fingerprint))
    throw review::badRequest("The field \"fingerprint\" must be a finding's fingerprint: 16 lowercase hexadecimal digits.");
  return fingerprint;
}

/// Characters of UTF-8 text: the bytes that do not continue a character.
std::size_t characterCount(const std::string& text) {
  std::size_t count = 0;
  for (const unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

}  // namespace

PathRequest readPathRequest(const std::string& body) {
  const json record = parseObject(body);
  return {requiredPath(record, "path")};
}

ReviewRequest readReviewRequest(const std::string& body) {
  const json record = parseObject(body);
  ReviewRequest request;
  request.path = requiredPath(record, "path");
  request.baseBranch = requiredString(record, "base_branch");
  request.targetBranch = optionalString(record, "target_branch").value_or("");
  request.projectType = optionalString(record, "project_type");
  request.aiProvider = optionalString(record, "ai_provider");
  return request;
}

ApplySuggestionRequest readApplySuggestionRequest(const std::string& body) {
  const json record = parseObject(body);
  ApplySuggestionRequest request;
  request.repoPath = requiredPath(record, "repo_path");
  request.filePath = requiredPath(record, "file_path");
  request.lineNumber = requiredLineNumber(record, "line_number");
  request.suggestion = requiredString(record, "suggestion");
  // `original_line` is always null from the page; the fix comes from the
  // review that produced the suggestion, never from the request.
  return request;
}

DismissRequest readDismissRequest(const std::string& body) {
  const json record = parseObject(body);
  DismissRequest request;
  request.repoPath = requiredPath(record, "repo_path");
  request.fingerprint = requiredFingerprint(record);
  request.reason = optionalString(record, "reason").value_or("");
  if (characterCount(request.reason) > kMaxDismissReasonCharacters)
    throw review::badRequest("The field \"reason\" is longer than " + std::to_string(kMaxDismissReasonCharacters) +
                             " characters.");
  return request;
}

UndismissRequest readUndismissRequest(const std::string& body) {
  const json record = parseObject(body);
  return {requiredPath(record, "repo_path"), requiredFingerprint(record)};
}

}  // namespace kestrelwood::api
