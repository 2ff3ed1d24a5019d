#include "service/check/rules_command.hpp"

#include <string_view>

#include "service/check/rule_rows.hpp"
#include "service/core/rules/rule_catalogue.hpp"

namespace kestrelwood::check {
namespace {

constexpr std::string_view kUsage =
    "Usage: kestrelwood-review rules [--format text|json]\n"
    "\n"
    "Lists the rules of the offline reviewer: id, severity, category, family and\n"
    "title, with the ids that ansible-lint, Trivy/tfsec, Checkov, gitleaks and\n"
    "tflint give the same check.\n";

std::string textListing() {
  std::string text;
  for (const auto& rule : rules::ruleCatalogue()) {
    text += std::string(rule.id) + "\n";
    text += "  " + std::string(rule.title) + " (" + std::string(review::severityWord(rule.severity)) + ", " +
            std::string(rule.category) + ", " + std::string(rules::familyWord(rule.family)) + ")\n";
    const auto known = knownIdsJson(rule.knownAs);
    for (const auto& [scanner, ids] : known.items()) {
      text += "  " + scanner + ":";
      for (const auto& id : ids) text += " " + id.get<std::string>();
      text += "\n";
    }
  }
  return text;
}

}  // namespace

int runRulesCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  std::string format = "text";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage.data(), out);
      return 0;
    }
    if (arg == "--format" && i + 1 < args.size()) {
      format = args[++i];
    } else if (arg.starts_with("--format=")) {
      format = std::string(arg.substr(9));
    } else {
      std::fprintf(err, "kestrelwood-review rules: unknown argument \"%s\" (try --help)\n", args[i].c_str());
      return 2;
    }
  }
  if (format == "json") {
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& rule : rules::ruleCatalogue()) rows.push_back(ruleRowJson(rule));
    std::fputs((rows.dump(2) + "\n").c_str(), out);
    return 0;
  }
  if (format != "text") {
    std::fprintf(err, "kestrelwood-review rules: --format takes text or json, not \"%s\"\n", format.c_str());
    return 2;
  }
  std::fputs(textListing().c_str(), out);
  return 0;
}

}  // namespace kestrelwood::check
