#include "service/check/sarif_log.hpp"

#include <map>
#include <string>
#include <vector>

#include "service/check/known_findings.hpp"
#include "service/check/plain_message.hpp"
#include "service/check/rule_rows.hpp"
#include "service/check/uri_reference.hpp"
#include "service/core/rules/rule_catalogue.hpp"

namespace kestrelwood::check {
namespace {

using nlohmann::json;

constexpr const char* kSourceRoot = "%SRCROOT%";

const char* sarifLevel(review::Severity severity) {
  switch (severity) {
    case review::Severity::High:
      return "error";
    case review::Severity::Medium:
      return "warning";
    case review::Severity::Low:
      return "note";
  }
  return "warning";
}

/// GitHub code scanning ranks security results by this score (0.0 to 10.0):
/// 7.0 and above shows as high, 4.0 to 6.9 as medium, below as low.
const char* securitySeverityScore(review::Severity severity) {
  switch (severity) {
    case review::Severity::High:
      return "8.0";
    case review::Severity::Medium:
      return "5.5";
    case review::Severity::Low:
      return "3.0";
  }
  return "5.5";
}

bool worse(review::Severity a, review::Severity b) { return static_cast<int>(a) < static_cast<int>(b); }

std::string ruleIdOf(const api::Suggestion& finding) {
  if (!finding.ruleId.empty()) return finding.ruleId;
  return finding.category.empty() ? "finding" : finding.category;
}

/// One rule per id, built up as its findings are met. Rules of the
/// catalogue are described from their row; others (a linter's, a model's)
/// from their findings.
struct RuleFacts {
  std::string id;
  const rules::Rule* row = nullptr;
  std::string title;  // the findings' shared title; empty when they differ
  bool titlesDiffer = false;
  std::string category;
  review::Severity worst = review::Severity::Low;
};

json catalogueDescriptor(const rules::Rule& row) {
  const std::string category(row.category);
  json properties = {{"tags", json::array({category, std::string(rules::familyWord(row.family))})}};
  if (category == "security") properties["security-severity"] = securitySeverityScore(row.severity);
  if (json known = knownIdsJson(row.knownAs); !known.empty()) properties["known_as"] = std::move(known);
  return {{"id", std::string(row.id)},
          {"name", std::string(row.id)},
          {"shortDescription", {{"text", std::string(row.title)}}},
          {"fullDescription", {{"text", std::string(row.explanation)}}},
          {"help", {{"text", std::string(row.recommendation)}}},
          {"defaultConfiguration", {{"level", sarifLevel(row.severity)}}},
          {"properties", std::move(properties)}};
}

json ruleDescriptor(const RuleFacts& rule) {
  if (rule.row) return catalogueDescriptor(*rule.row);
  std::string description = rule.titlesDiffer || rule.title.empty() ? "Findings of " + rule.id : rule.title;
  json properties = json::object();
  if (!rule.category.empty()) properties["tags"] = json::array({rule.category});
  if (rule.category == "security") properties["security-severity"] = securitySeverityScore(rule.worst);
  json descriptor = {{"id", rule.id},
                     {"shortDescription", {{"text", description}}},
                     {"defaultConfiguration", {{"level", sarifLevel(rule.worst)}}}};
  if (!properties.empty()) descriptor["properties"] = std::move(properties);
  return descriptor;
}

json resultLocations(const api::Suggestion& finding) {
  json locations = json::array();
  if (finding.file.empty()) return locations;
  json physical = {{"artifactLocation", {{"uri", percentEncodePath(finding.file)}, {"uriBaseId", kSourceRoot}}}};
  if (finding.line > 0) physical["region"] = {{"startLine", finding.line}};
  locations.push_back({{"physicalLocation", std::move(physical)}});
  return locations;
}

}  // namespace

json renderSarifLog(const CheckReport& report) {
  std::vector<RuleFacts> used;
  std::map<std::string, std::size_t> ruleIndex;
  json results = json::array();

  for (const auto& finding : report.findings) {
    const std::string id = ruleIdOf(finding);
    const review::Severity severity = severityOf(finding.severity);
    auto [found, isNew] = ruleIndex.try_emplace(id, used.size());
    if (isNew) {
      used.push_back({id, rules::findRule(id), finding.title, false, finding.category, severity});
    } else {
      RuleFacts& rule = used[found->second];
      if (rule.title != finding.title) rule.titlesDiffer = true;
      if (worse(severity, rule.worst)) rule.worst = severity;
    }

    json result = {{"ruleId", id},
                   {"ruleIndex", found->second},
                   {"level", sarifLevel(severity)},
                   {"message", {{"text", plainMessage(finding)}, {"markdown", finding.message}}}};
    if (json locations = resultLocations(finding); !locations.empty()) result["locations"] = std::move(locations);
    result["partialFingerprints"] = {{kSarifFingerprintKey, finding.fingerprint}};
    // Known findings stay in the log, marked: a code-scanning upload that
    // lacked them would close their open alerts as fixed.
    if (report.comparedWithBaseline) result["baselineState"] = finding.inBaseline ? "unchanged" : "new";
    if (!finding.category.empty()) result["properties"] = {{"category", finding.category}};
    results.push_back(std::move(result));
  }

  json ruleDescriptors = json::array();
  for (const auto& rule : used) ruleDescriptors.push_back(ruleDescriptor(rule));

  json run = {
      {"tool",
       {{"driver",
         {{"name", "kestrelwood-review"},
          {"version", KESTRELWOOD_VERSION},
          {"semanticVersion", KESTRELWOOD_VERSION},
          {"rules", std::move(ruleDescriptors)}}}}},
      {"invocations", json::array({{{"executionSuccessful", true}}})},
      {"results", std::move(results)},
      {"properties", {{"summary", report.summary}, {"provider", report.provider}}},
  };
  if (!report.workTree.empty()) run["originalUriBaseIds"] = {{kSourceRoot, {{"uri", folderFileUri(report.workTree)}}}};

  return {{"$schema", kSarifSchemaUri}, {"version", "2.1.0"}, {"runs", json::array({std::move(run)})}};
}

}  // namespace kestrelwood::check
