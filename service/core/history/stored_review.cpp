#include "service/core/history/stored_review.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace kestrelwood::history {
namespace {

using nlohmann::json;

json fixJson(const review::Fix& fix) {
  return {{"start_line", fix.startLine}, {"original_lines", fix.originalLines}, {"replacement_lines", fix.replacementLines}};
}

review::Fix readFix(const json& json) {
  review::Fix fix;
  fix.startLine = json.at("start_line").get<int>();
  fix.originalLines = json.at("original_lines").get<std::vector<std::string>>();
  fix.replacementLines = json.at("replacement_lines").get<std::vector<std::string>>();
  return fix;
}

}  // namespace

SeverityCounts StoredReview::counts() const {
  SeverityCounts counts;
  for (const auto& suggestion : suggestions) {
    if (suggestion.severity == "high") ++counts.high;
    else if (suggestion.severity == "medium") ++counts.medium;
    else if (suggestion.severity == "low") ++counts.low;
  }
  return counts;
}

std::int64_t reviewStartTime() {
  static std::atomic<std::int64_t> last{0};
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::int64_t previous = last.load();
  std::int64_t next = 0;
  do {
    next = std::max(now, previous + 1);
  } while (!last.compare_exchange_weak(previous, next));
  return next;
}

std::string isoTimeUtc(std::int64_t microsSinceEpoch) {
  const std::time_t seconds = static_cast<std::time_t>(microsSinceEpoch / 1'000'000);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[40];
  const auto millis = static_cast<int>(microsSinceEpoch / 1000 % 1000);
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
  return text;
}

json storedReviewJson(const StoredReview& review) {
  json suggestions = json::array();
  for (const auto& s : review.suggestions) {
    json entry = {{"severity", s.severity}, {"category", s.category}, {"file", s.file},
                  {"line", s.line},         {"message", s.message},   {"fingerprint", s.fingerprint},
                  {"rule", s.rule},         {"title", s.title},       {"is_new", s.isNew}};
    if (s.fix) entry["fix"] = fixJson(*s.fix);
    suggestions.push_back(std::move(entry));
  }
  json stored = {{"format", kStoredReviewFormat},
          {"id", review.id},
          {"started_at_us", review.startedAtMicros},
          {"started_at", isoTimeUtc(review.startedAtMicros)},
          {"repo_path", review.repoPath},
          {"base_branch", review.baseBranch},
          {"target_branch", review.targetBranch},
          {"provider", review.provider},
          {"summary", review.summary},
          {"suggestions", std::move(suggestions)}};
  if (!review.dismissed.empty()) stored["dismissed"] = review.dismissed;
  return stored;
}

StoredReview readStoredReview(const json& json) {
  if (!json.is_object() || json.value("format", 0) != kStoredReviewFormat) {
    throw std::runtime_error("not a stored review of format " + std::to_string(kStoredReviewFormat));
  }
  try {
    StoredReview review;
    review.id = json.at("id").get<std::string>();
    review.startedAtMicros = json.at("started_at_us").get<std::int64_t>();
    review.repoPath = json.at("repo_path").get<std::string>();
    review.baseBranch = json.at("base_branch").get<std::string>();
    review.targetBranch = json.at("target_branch").get<std::string>();
    review.provider = json.at("provider").get<std::string>();
    review.summary = json.at("summary").get<std::string>();
    for (const auto& entry : json.at("suggestions")) {
      StoredSuggestion s;
      s.severity = entry.at("severity").get<std::string>();
      s.category = entry.at("category").get<std::string>();
      s.file = entry.at("file").get<std::string>();
      s.line = entry.at("line").get<int>();
      s.message = entry.at("message").get<std::string>();
      s.fingerprint = entry.at("fingerprint").get<std::string>();
      // Reviews stored before rule and title were kept have neither.
      s.rule = entry.value("rule", "");
      s.title = entry.value("title", "");
      s.isNew = entry.at("is_new").get<bool>();
      if (entry.contains("fix")) s.fix = readFix(entry.at("fix"));
      review.suggestions.push_back(std::move(s));
    }
    // Reviews stored before dismissals were kept have none.
    if (json.contains("dismissed")) review.dismissed = json.at("dismissed").get<std::vector<std::string>>();
    return review;
  } catch (const nlohmann::json::exception& error) {
    throw std::runtime_error(error.what());
  }
}

}  // namespace kestrelwood::history
