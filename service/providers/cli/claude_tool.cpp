#include "service/providers/cli/claude_tool.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>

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

/// The result object of a run: the last event of type "result" in the
/// streamed lines, else (the one-object and the --verbose list forms) the
/// document found in the output.
nlohmann::json resultObject(std::string_view output) {
  nlohmann::json last;
  for (auto& event : eventLines(output)) {
    if (stringMember(event, "type") == "result") last = std::move(event);
  }
  if (last.is_object()) return last;
  auto document = findJsonDocument(output).value_or(nlohmann::json());
  if (document.is_array()) {
    for (const auto& message : document) {
      if (stringMember(message, "type") == "result") last = message;
    }
    return last;
  }
  // Another event of a cut-off stream is no result.
  const bool isResult = document.is_object() && (document.contains("result") || document.contains("is_error"));
  return isResult ? document : nlohmann::json();
}

/// Where claude keeps its state: $CLAUDE_CONFIG_DIR, else ~/.claude.
std::optional<std::filesystem::path> claudeStateFolder() {
  if (const char* folder = std::getenv("CLAUDE_CONFIG_DIR"); folder && folder[0] == '/') return folder;
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::filesystem::path(home) / ".claude";
  return std::nullopt;
}

/// The name claude gives a working folder's project entry: every character
/// but an ASCII letter or digit becomes '-'.
std::string projectName(std::string_view folder) {
  std::string name(folder);
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain) c = '-';
  }
  return name;
}

/// Even without a saved session claude makes a project folder named after
/// the working folder: each review's scratch name would leave one behind.
ToolRunSetup prepareClaude(const ToolFolders& folders) {
  ToolRunSetup setup;
  setup.environment = {
      // A refused key is reported after a short retry, not after minutes.
      "CLAUDE_CODE_MAX_RETRIES=" + std::to_string(kClaudeRetries),
      // No telemetry, error reports, update checks or feature flags.
      "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1",
  };
  if (const auto state = claudeStateFolder()) {
    const auto project = *state / "projects" / projectName(folders.work);
    setup.afterRun = [project] {
      std::error_code ignored;
      std::filesystem::remove_all(project, ignored);
    };
  }
  return setup;
}

std::string describeClaudeEvent(const nlohmann::json& event, std::size_t& answerCharacters) {
  const std::string type = stringMember(event, "type");
  if (type == "system" && stringMember(event, "subtype") == "status") return "Waiting for the model";
  if (type != "stream_event") return {};
  const auto found = event.find("event");
  if (found == event.end() || !found->is_object()) return {};
  const auto& inner = *found;
  const std::string innerType = stringMember(inner, "type");
  if (innerType == "content_block_start") {
    const auto block = inner.find("content_block");
    const std::string blockType = block != inner.end() ? stringMember(*block, "type") : std::string();
    if (blockType == "thinking" || blockType == "redacted_thinking") return "Thinking";
    if (blockType == "tool_use") return "Reading files";
    return {};
  }
  if (innerType == "content_block_delta") {
    const auto delta = inner.find("delta");
    if (delta == inner.end()) return {};
    const std::string deltaType = stringMember(*delta, "type");
    if (deltaType == "thinking_delta") return "Thinking";
    if (deltaType == "text_delta") {
      answerCharacters += characterCount(stringMember(*delta, "text"));
      return writingActivity(answerCharacters);
    }
  }
  return {};
}

}  // namespace

std::vector<std::string> claudeArguments(const std::string& model) {
  std::vector<std::string> arguments{"-p",
                                     "Review the code change given on standard input. Follow the instructions "
                                     "given there and answer only with the JSON document they describe.",
                                     "--output-format",
                                     "stream-json",
                                     "--verbose",
                                     "--include-partial-messages",
                                     "--tools",
                                     "",
                                     "--no-session-persistence"};
  if (!model.empty()) arguments.insert(arguments.end(), {"--model", model});
  return arguments;
}

std::string readClaudeOutput(const ChildProcessResult& run, std::string_view change) {
  const nlohmann::json document = resultObject(run.standardOutput);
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
  return makeToolClient([model] {
    return ToolCommand{kProgram, claudeArguments(model), readClaudeOutput, prepareClaude, describeClaudeEvent};
  });
}

}  // namespace kestrelwood::providers
