#include "service/providers/cli/claude_tool.hpp"

#include "service/providers/cli/tool_run.hpp"

namespace kestrelwood::providers {
namespace {

constexpr const char* kProgram = "claude";

bool saysNotSignedIn(std::string_view message) {
  return containsWord(message, "not logged in") || containsWord(message, "/login");
}

bool saysKeyRefused(std::string_view message, int apiStatus) {
  return apiStatus == 401 || containsWord(message, "invalid api key");
}

}  // namespace

std::vector<std::string> claudeArguments(const std::string& model) {
  std::vector<std::string> arguments{"-p",
                                     "Review the code change given on standard input. Follow the instructions "
                                     "given there and answer only with the JSON document they describe.",
                                     "--output-format",
                                     "json",
                                     "--tools",
                                     "",
                                     "--no-session-persistence"};
  if (!model.empty()) arguments.insert(arguments.end(), {"--model", model});
  return arguments;
}

std::string readClaudeOutput(const ChildProcessResult& run, std::string_view change) {
  auto document = findJsonDocument(run.standardOutput).value_or(nlohmann::json());
  // With --verbose the output is the list of every message; the result is
  // the last of type "result".
  if (document.is_array()) {
    nlohmann::json last;
    for (const auto& message : document) {
      if (stringMember(message, "type") == "result") last = message;
    }
    document = std::move(last);
  }
  const bool haveResult = document.is_object();
  const bool isError = trueMember(document, "is_error");
  const std::string result = stringMember(document, "result");
  int apiStatus = 0;
  if (haveResult && document.contains("api_error_status") && document["api_error_status"].is_number_integer()) {
    apiStatus = document["api_error_status"].get<int>();
  }

  if (isError || run.exitStatus != 0) {
    std::string message = !isBlank(result) ? result : run.standardError;
    if (isBlank(message) && !haveResult) message = run.standardOutput;
    if (saysNotSignedIn(message)) failTool("claude is not signed in: run `claude` once in a terminal.");
    if (saysKeyRefused(message, apiStatus)) {
      failTool("claude's sign-in was refused (status 401): run `claude` once in a terminal to sign in again.");
    }
    failTool(failedSentence(kProgram, run.exitStatus, messageExcerpt(message, change)));
  }
  if (!haveResult) failTool(unreadableSentence(kProgram, run));
  if (isBlank(result)) failTool("claude gave an empty answer.");
  return result;
}

bool claudeSignedIn(const ChildProcessResult& statusRun) {
  if (statusRun.exitStatus != 0) return false;
  const auto document = findJsonDocument(statusRun.standardOutput);
  if (!document || !document->is_object()) return true;  // exit 0 is the documented signal
  const auto loggedIn = document->find("loggedIn");
  return loggedIn == document->end() || !loggedIn->is_boolean() || loggedIn->get<bool>();
}

Availability probeClaude() { return probeWithStatusCommand(kProgram, {"auth", "status"}, claudeSignedIn); }

std::unique_ptr<ModelClient> makeClaudeClient(const ServiceSettings& settings) {
  const std::string model = settings.claude.model;
  return makeToolClient([model] { return ToolCommand{kProgram, claudeArguments(model), readClaudeOutput}; });
}

}  // namespace kestrelwood::providers
