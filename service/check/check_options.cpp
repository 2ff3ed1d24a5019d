#include "service/check/check_options.hpp"

#include <map>
#include <set>
#include <string_view>

#include "service/core/review/project_template.hpp"

namespace kestrelwood::check {
namespace {

/// The options that take a value, each with what --help calls that value.
const std::map<std::string, std::string, std::less<>>& valueOptions() {
  static const std::map<std::string, std::string, std::less<>> options = {
      {"--repo", "a folder"},       {"--base", "a branch"},
      {"--target", "a branch"},     {"--provider", "a provider type"},
      {"--template", "a template"}, {"--format", "a format"},
      {"--fail-on", "a severity"},  {"--baseline", "a file"},
      {"--write-baseline", "a file"},
  };
  return options;
}

std::optional<ReportFormat> parseFormat(std::string_view word) {
  if (word == "text") return ReportFormat::Text;
  if (word == "json") return ReportFormat::Json;
  if (word == "sarif") return ReportFormat::Sarif;
  return std::nullopt;
}

std::optional<review::Severity> parseSeverity(std::string_view word) {
  if (word == "high") return review::Severity::High;
  if (word == "medium") return review::Severity::Medium;
  if (word == "low") return review::Severity::Low;
  return std::nullopt;
}

}  // namespace

CheckCommandLine parseCheckArguments(const std::vector<std::string>& args) {
  CheckCommandLine result;
  const auto fail = [&result](std::string error) {
    result.action = CheckCommandLine::Action::Fail;
    result.error = std::move(error);
    return result;
  };

  std::set<std::string, std::less<>> seen;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      result.action = CheckCommandLine::Action::ShowHelp;
      return result;
    }
    if (!arg.starts_with("-")) return fail("unexpected argument '" + arg + "'");

    const auto equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    if (!valueOptions().contains(name)) return fail("unknown option '" + arg + "'");
    // A later option in the value's place means the value was left out:
    // no branch name starts with "-", and a folder that does can be given
    // as --repo=-folder.
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size() && !args[i + 1].starts_with("--")) {
      value = args[++i];
    } else {
      return fail(name + " needs " + valueOptions().find(name)->second);
    }
    if (value.empty()) return fail(name + " needs " + valueOptions().find(name)->second + ", not an empty value");
    // Given twice is more likely a slip in a pipeline file than an override.
    if (!seen.insert(name).second) return fail(name + " is given more than once");

    CheckOptions& options = result.options;
    if (name == "--repo") {
      options.repo = value;
    } else if (name == "--base") {
      options.baseBranch = value;
    } else if (name == "--target") {
      options.targetBranch = value;
    } else if (name == "--provider") {
      options.provider = value;
    } else if (name == "--template") {
      if (value != "auto" && !review::parseProjectType(value))
        return fail("--template must be terraform, ansible, generic or auto, not '" + value + "'");
      if (value != "auto") options.projectType = value;
    } else if (name == "--format") {
      const auto format = parseFormat(value);
      if (!format) return fail("--format must be text, json or sarif, not '" + value + "'");
      options.format = *format;
    } else if (name == "--baseline") {
      options.baselineFile = value;
    } else if (name == "--write-baseline") {
      options.writeBaselineFile = value;
    } else {
      const auto severity = parseSeverity(value);
      if (!severity) return fail("--fail-on must be high, medium or low, not '" + value + "'");
      options.failOn = *severity;
    }
  }

  if (result.options.repo.empty()) return fail("--repo is required: the folder of the repository to review");
  if (result.options.baseBranch.empty()) return fail("--base is required: the branch the change is compared with");
  return result;
}

std::string checkUsageText() {
  return "Usage: kestrelwood-review check --repo DIR --base BRANCH [--target BRANCH]\n"
         "           [--provider TYPE] [--template NAME] [--format text|json|sarif]\n"
         "           [--fail-on high|medium|low] [--baseline FILE] [--write-baseline FILE]\n"
         "\n"
         "Reviews one change without starting the service, for scripts and CI\n"
         "pipelines: what BRANCH (--target, else the checked-out branch with its\n"
         "uncommitted changes) changed since its merge base with --base. The report\n"
         "goes to standard output, errors to standard error.\n"
         "\n"
         "Options (also written --name=VALUE):\n"
         "  --repo DIR          the repository's working tree (its top or a folder inside)\n"
         "  --base BRANCH       the branch the change is compared with, e.g. main\n"
         "  --target BRANCH     the branch to review (default: the checked-out branch)\n"
         "  --provider TYPE     the reviewer, e.g. local (the offline rules); default auto:\n"
         "                      the first available one\n"
         "  --template NAME     terraform, ansible or generic; default auto: detected\n"
         "                      from the changed files\n"
         "  --format FORMAT     text (default), json, or sarif (SARIF 2.1.0 for code\n"
         "                      scanning tools)\n"
         "  --fail-on SEVERITY  the lowest severity that fails the check (default high)\n"
         "  --baseline FILE     a JSON report or SARIF log of an earlier check: the findings\n"
         "                      it holds are known, so they are left out of the report (in\n"
         "                      SARIF they are marked unchanged) and do not fail the check;\n"
         "                      a finding is known by its fingerprint (rule, file and the\n"
         "                      text of its lines), so it stays known when its line moves\n"
         "  --write-baseline FILE\n"
         "                      also write every finding of this review to FILE as the JSON\n"
         "                      report, to be given to --baseline later (with both options,\n"
         "                      the findings the old baseline knew are written too)\n"
         "  --help              print this help and exit\n"
         "\n"
         "Exit status: 0 when nothing at or above --fail-on was found, 1 when something\n"
         "was, 2 when the review could not run (bad options, repository or provider errors,\n"
         "a baseline that cannot be read or written). With --baseline only findings it\n"
         "does not know count.\n";
}

}  // namespace kestrelwood::check
