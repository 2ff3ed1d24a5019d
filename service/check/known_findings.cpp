#include "service/check/known_findings.hpp"

#include <stdexcept>

namespace kestrelwood::check {
namespace {

using nlohmann::json;

constexpr const char* kNeitherShape = "is neither a JSON report nor a SARIF log of kestrelwood-review check";
constexpr const char* kNoFingerprint =
    "has a finding without a fingerprint (written by an older check?); write it again with --write-baseline";

bool isSarifLog(const json& document) {
  return document.is_object() && document.value("version", json()) == "2.1.0" && document.contains("runs") &&
         document["runs"].is_array();
}

bool isJsonReport(const json& document) {
  return document.is_object() && document.contains("findings") && document["findings"].is_array() &&
         document.contains("counts") && document["counts"].is_object();
}

/// The string at `object[key]`, or null when it is missing, not a string or empty.
const std::string* nonEmptyString(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) return nullptr;
  return &found->get_ref<const std::string&>();
}

bool isOurRun(const json& run) {
  if (!run.is_object()) return false;
  const json* driver = &run;
  for (const char* key : {"tool", "driver"}) {
    if (!driver->is_object() || !driver->contains(key)) return false;
    driver = &(*driver)[key];
  }
  const std::string* name = nonEmptyString(*driver, "name");
  return name && *name == "kestrelwood-review";
}

KnownFindings fromSarifLog(const json& log) {
  KnownFindings known;
  bool anyOfOurs = false;
  for (const auto& run : log["runs"]) {
    if (!isOurRun(run)) continue;
    anyOfOurs = true;
    if (!run.contains("results")) continue;
    if (!run["results"].is_array()) throw std::invalid_argument(kNeitherShape);
    for (const auto& result : run["results"]) {
      if (!result.is_object()) throw std::invalid_argument(kNeitherShape);
      // A result a comparison found gone is no finding of that run.
      if (result.value("baselineState", json()) == "absent") continue;
      const auto fingerprints = result.find("partialFingerprints");
      const std::string* fingerprint =
          fingerprints == result.end() ? nullptr : nonEmptyString(*fingerprints, kSarifFingerprintKey);
      if (!fingerprint) throw std::invalid_argument(kNoFingerprint);
      known.add(*fingerprint);
    }
  }
  if (!anyOfOurs) throw std::invalid_argument(kNeitherShape);
  return known;
}

KnownFindings fromJsonReport(const json& report) {
  KnownFindings known;
  for (const auto& finding : report["findings"]) {
    if (!finding.is_object()) throw std::invalid_argument(kNeitherShape);
    const std::string* fingerprint = nonEmptyString(finding, "fingerprint");
    if (!fingerprint) throw std::invalid_argument(kNoFingerprint);
    known.add(*fingerprint);
  }
  return known;
}

}  // namespace

bool KnownFindings::take(const std::string& fingerprint) {
  const auto found = left_.find(fingerprint);
  if (found == left_.end() || found->second == 0) return false;
  --found->second;
  return true;
}

std::size_t KnownFindings::size() const {
  std::size_t total = 0;
  for (const auto& [fingerprint, count] : left_) total += count;
  return total;
}

KnownFindings knownFindingsOf(const json& document) {
  if (isSarifLog(document)) return fromSarifLog(document);
  if (isJsonReport(document)) return fromJsonReport(document);
  throw std::invalid_argument(kNeitherShape);
}

}  // namespace kestrelwood::check
