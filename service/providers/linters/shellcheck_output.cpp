#include "service/providers/linters/shellcheck_output.hpp"

#include <nlohmann/json.hpp>

namespace kestrelwood::providers {
namespace {

/// shellcheck's errors are scripts that break (a parse error, a missing
/// interpreter line), not exposures: medium, like its warnings.
review::Severity severityOf(const std::string& level) {
  if (level == "error" || level == "warning") return review::Severity::Medium;
  return review::Severity::Low;
}

const nlohmann::json* member(const nlohmann::json& object, const char* name) {
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

}  // namespace

std::optional<std::vector<LinterProblem>> parseShellcheckOutput(std::string_view output) {
  if (isBlankOutput(output)) return std::vector<LinterProblem>{};
  const auto root = nlohmann::json::parse(output, nullptr, false);
  const auto* comments = root.is_object() ? member(root, "comments") : nullptr;
  if (!comments || !comments->is_array()) return std::nullopt;

  std::vector<LinterProblem> problems;
  for (const auto& comment : *comments) {
    if (!comment.is_object()) return std::nullopt;
    const auto* file = member(comment, "file");
    const auto* line = member(comment, "line");
    const auto* level = member(comment, "level");
    const auto* code = member(comment, "code");
    const auto* message = member(comment, "message");
    if (!file || !file->is_string() || !line || !line->is_number_integer() || !level || !level->is_string() || !code ||
        !code->is_number_integer() || !message || !message->is_string())
      return std::nullopt;

    const auto number = line->get<long long>();
    LinterProblem problem;
    problem.file = reportedPath(file->get<std::string>());
    problem.line = number > 0 && number < (1LL << 30) ? static_cast<int>(number) : 0;
    problem.ruleId = "SC" + std::to_string(code->get<long long>());
    problem.severity = severityOf(level->get<std::string>());
    problem.message = message->get<std::string>();
    problem.recommendation = "See https://www.shellcheck.net/wiki/" + problem.ruleId + ".";
    problems.push_back(std::move(problem));
  }
  return problems;
}

}  // namespace kestrelwood::providers
