#include "service/core/review/finding.hpp"

namespace kestrelwood::review {

std::string_view severityWord(Severity severity) {
  switch (severity) {
    case Severity::High: return "high";
    case Severity::Medium: return "medium";
    case Severity::Low: return "low";
  }
  return "medium";
}

}  // namespace kestrelwood::review
