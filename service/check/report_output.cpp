#include "service/check/report_output.hpp"

#include "service/check/json_report.hpp"
#include "service/check/sarif_log.hpp"
#include "service/check/text_report.hpp"

namespace kestrelwood::check {
namespace {

std::string dumpJson(const nlohmann::json& value) {
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string renderReport(const CheckReport& report, ReportFormat format) {
  switch (format) {
    case ReportFormat::Text:
      return renderTextReport(report);
    case ReportFormat::Json:
      return dumpJson(renderJsonReport(report));
    case ReportFormat::Sarif:
      return dumpJson(renderSarifLog(report));
  }
  return renderTextReport(report);
}

}  // namespace kestrelwood::check
