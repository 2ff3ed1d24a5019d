#include "service/check/json_report.hpp"

#include "service/check/rule_rows.hpp"

namespace kestrelwood::check {

nlohmann::json renderJsonReport(const CheckReport& report) {
  using nlohmann::json;
  json findings = json::array();
  for (const auto& finding : report.findings) {
    if (finding.inBaseline) continue;
    findings.push_back({{"file", finding.file.empty() ? json(nullptr) : json(finding.file)},
                        {"line", finding.line > 0 ? json(finding.line) : json(nullptr)},
                        {"severity", finding.severity},
                        {"category", finding.category},
                        {"rule_id", finding.ruleId},
                        {"title", finding.title},
                        {"message", finding.message},
                        {"fingerprint", finding.fingerprint}});
    if (const auto* rule = rules::findRule(finding.ruleId)) {
      findings.back()["family"] = std::string(rules::familyWord(rule->family));
      findings.back()["known_as"] = knownIdsJson(rule->knownAs);
    }
  }
  json document = {{"summary", report.summary},
          {"provider", report.provider},
          {"repository", report.workTree},
          {"findings", std::move(findings)},
          {"counts",
           {{"high", report.counts.high},
            {"medium", report.counts.medium},
            {"low", report.counts.low},
            {"total", report.counts.total()}}},
          {"fail_on", review::severityWord(report.failOn)},
          {"failing", report.atOrAboveFailOn},
          {"passed", !report.failed()},
          {"exit_status", report.exitStatus()}};
  if (report.comparedWithBaseline) document["in_baseline"] = report.inBaseline;
  return document;
}

}  // namespace kestrelwood::check
