#include "service/core/dismissals/dismissal_list.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace kestrelwood::dismissals {
namespace {

using nlohmann::json;

std::string stringField(const json& entry, const char* field, bool required) {
  const auto it = entry.find(field);
  if (it == entry.end() || it->is_null()) {
    if (required) throw MalformedDismissals(std::string("an entry has no \"") + field + "\"");
    return {};
  }
  if (!it->is_string()) throw MalformedDismissals(std::string("an entry's \"") + field + "\" is not a string");
  return it->get<std::string>();
}

}  // namespace

bool isFingerprint(std::string_view text) {
  return text.size() == kFingerprintDigits &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string dismissalFileText(const std::vector<Dismissal>& dismissals) {
  json entries = json::array();
  for (const auto& d : dismissals) {
    entries.push_back({{"fingerprint", d.fingerprint},
                       {"reason", d.reason},
                       {"dismissed_at", d.dismissedAt},
                       {"rule", d.rule},
                       {"file", d.file},
                       {"title", d.title}});
  }
  // A reason may hold any text a user typed; invalid UTF-8 is replaced
  // rather than refused, so a dismissal never fails on it.
  return json{{"version", kDismissalFileVersion}, {"dismissed", std::move(entries)}}.dump(
             2, ' ', false, json::error_handler_t::replace) +
         "\n";
}

std::vector<Dismissal> readDismissalFileText(std::string_view text) {
  const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) throw MalformedDismissals("it is not JSON");
  if (!document.is_object()) throw MalformedDismissals("it is not a JSON object");
  const auto version = document.find("version");
  if (version == document.end() || !version->is_number_integer())
    throw MalformedDismissals("it has no \"version\" number");
  if (*version != kDismissalFileVersion)
    throw MalformedDismissals("it is of version " + version->dump() + ", and this program reads version " +
                              std::to_string(kDismissalFileVersion));
  const auto list = document.find("dismissed");
  if (list == document.end() || !list->is_array()) throw MalformedDismissals("it has no \"dismissed\" list");

  std::vector<Dismissal> dismissals;
  for (const auto& entry : *list) {
    if (!entry.is_object()) throw MalformedDismissals("an entry of \"dismissed\" is not an object");
    Dismissal d;
    d.fingerprint = stringField(entry, "fingerprint", true);
    if (!isFingerprint(d.fingerprint))
      throw MalformedDismissals("\"" + d.fingerprint + "\" is not a fingerprint of 16 lowercase hex digits");
    d.reason = stringField(entry, "reason", false);
    d.dismissedAt = stringField(entry, "dismissed_at", false);
    d.rule = stringField(entry, "rule", false);
    d.file = stringField(entry, "file", false);
    d.title = stringField(entry, "title", false);
    dismissals.push_back(std::move(d));
  }
  return dismissals;
}

}  // namespace kestrelwood::dismissals
