#include "service/providers/cli/codex_tool.hpp"

#include <cstdlib>

#include "service/providers/cli/tool_run.hpp"

namespace kestrelwood::providers {
namespace {

constexpr const char* kProgram = "codex";

/// What the event lines of one run said.
struct CodexEvents {
  std::string answer;   // the last agent message
  std::string failure;  // the failed turn's message, or an error not followed by a finished turn
  bool failed = false;
  bool anyEvent = false;
};

CodexEvents readEvents(std::string_view output) {
  CodexEvents events;
  bool pendingError = false;
  std::string pendingMessage;
  for (std::size_t from = 0; from < output.size();) {
    const auto end = std::min(output.find('\n', from), output.size());
    const auto line = output.substr(from, end - from);
    from = end + 1;
    if (line.find('{') == std::string_view::npos) continue;
    const auto event = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
    if (!event.is_object()) continue;
    events.anyEvent = true;
    const std::string type = stringMember(event, "type");
    if (type == "item.completed") {
      const auto item = event.find("item");
      if (item != event.end() && stringMember(*item, "type") == "agent_message") {
        events.answer = stringMember(*item, "text");
      }
    } else if (type == "turn.failed") {
      events.failed = true;
      const auto error = event.find("error");
      events.failure = error != event.end() ? stringMember(*error, "message") : std::string();
      if (isBlank(events.failure)) events.failure = pendingMessage;
    } else if (type == "error") {
      // A retry notice can arrive as an error event; it counts only when no
      // finished turn follows it.
      pendingError = true;
      pendingMessage = stringMember(event, "message");
    } else if (type == "turn.completed") {
      pendingError = false;
    }
  }
  if (!events.failed && pendingError) {
    events.failed = true;
    events.failure = pendingMessage;
  }
  return events;
}

/// The line of codex's standard error that says what went wrong: the
/// first that starts with "Error", else the first that is not blank.
std::string errorLine(std::string_view errors) {
  for (std::size_t from = 0; from < errors.size();) {
    const auto end = std::min(errors.find('\n', from), errors.size());
    const auto line = errors.substr(from, end - from);
    const auto first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos && line.substr(first).starts_with("Error"))
      return std::string(line.substr(first));
    from = end + 1;
  }
  return std::string(errors);
}

}  // namespace

std::vector<std::string> codexArguments(const std::string& model) {
  std::vector<std::string> arguments{"exec", "--json", "-s", "read-only", "--ephemeral", "--skip-git-repo-check"};
  if (!model.empty()) arguments.insert(arguments.end(), {"-m", model});
  arguments.emplace_back("-");
  return arguments;
}

std::string readCodexOutput(const ChildProcessResult& run, std::string_view change) {
  const auto events = readEvents(run.standardOutput);
  if (events.failed || run.exitStatus != 0) {
    std::string message = !isBlank(events.failure) ? events.failure : errorLine(run.standardError);
    if (containsWord(message, "not logged in")) failTool("codex is not signed in: run `codex login` in a terminal.");
    if (containsWord(message, "401 unauthorized") || containsWord(message, "status 401")) {
      failTool("codex's sign-in was refused (status 401): run `codex login` in a terminal to sign in again.");
    }
    failTool(failedSentence(kProgram, run.exitStatus, messageExcerpt(message, change)));
  }
  if (isBlank(events.answer)) {
    failTool(!events.anyEvent || run.outputTruncated ? unreadableSentence(kProgram, run)
                                                     : "codex gave an empty answer.");
  }
  return events.answer;
}

Availability probeCodex() {
  if (const char* key = std::getenv("CODEX_API_KEY"); key && !isBlank(key)) {
    if (!findExecutable(kProgram)) return {false, "not installed"};
    return {true, ""};
  }
  return probeWithStatusCommand(kProgram, {"login", "status"},
                                [](const ChildProcessResult& run) { return run.exitStatus == 0; });
}

std::unique_ptr<ModelClient> makeCodexClient(const ServiceSettings& settings) {
  const std::string model = settings.codex.model;
  return makeToolClient([model] { return ToolCommand{kProgram, codexArguments(model), readCodexOutput}; });
}

}  // namespace kestrelwood::providers
