#include "service/providers/cli/codex_tool.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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

/// Where codex keeps its sign-in and settings: $CODEX_HOME, else ~/.codex.
std::optional<std::filesystem::path> codexHome() {
  if (const char* folder = std::getenv("CODEX_HOME"); folder && folder[0] == '/') return folder;
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::filesystem::path(home) / ".codex";
  return std::nullopt;
}

/// codex runs with a home of its own in the scratch folder holding a copy
/// of the user's settings and sign-in: its state databases, logs and
/// caches go there and are removed with it.
ToolRunSetup prepareCodex(const ToolFolders& folders) {
  namespace fs = std::filesystem;
  ToolRunSetup setup;
  const fs::path scratchHome = fs::path(folders.home) / ".codex";
  std::error_code error;
  fs::create_directory(scratchHome, error);
  if (error) failTool("codex was not run: its scratch home could not be made (" + error.message() + ").");
  setup.environment = {"CODEX_HOME=" + scratchHome.string()};
  const auto home = codexHome();
  if (!home) return setup;
  fs::copy_file(*home / "config.toml", scratchHome / "config.toml", error);  // none: nothing to copy
  setup.afterRun = lendSignInFile(*home / kCodexSignInFile, scratchHome / kCodexSignInFile);
  return setup;
}

std::string describeCodexEvent(const nlohmann::json& event, std::size_t& answerCharacters) {
  const std::string type = stringMember(event, "type");
  if (type == "turn.started") return "Waiting for the model";
  if (type == "error" && containsWord(stringMember(event, "message"), "reconnecting")) return "Reconnecting to the model";
  if (type != "item.started" && type != "item.updated" && type != "item.completed") return {};
  const auto item = event.find("item");
  if (item == event.end()) return {};
  const std::string itemType = stringMember(*item, "type");
  if (itemType == "reasoning") return "Thinking";
  if (itemType == "command_execution") return "Reading files";
  if (itemType == "agent_message") {
    answerCharacters = characterCount(stringMember(*item, "text"));
    return writingActivity(answerCharacters);
  }
  return {};
}

/// codex retries a refused key for a quarter of a minute (first over its
/// WebSocket, then over HTTPS): its first "401 Unauthorized" ends the run.
bool refusedKeyEvent(const nlohmann::json& event) {
  const std::string type = stringMember(event, "type");
  if (type != "error" && type != "turn.failed") return false;
  std::string message = stringMember(event, "message");
  if (const auto error = event.find("error"); error != event.end()) message += stringMember(*error, "message");
  return containsWord(message, "401 unauthorized");
}

/// Whether codex's settings name a model server of their own: a top-level
/// `openai_base_url` (before the first table).
bool namesOwnBaseUrl(const std::string& settings) {
  std::istringstream lines(settings);
  for (std::string line; std::getline(lines, line);) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    if (line[first] == '[') return false;
    if (line.compare(first, 15, "openai_base_url") != 0) continue;
    const auto equals = line.find('=', first + 15);
    if (equals == std::string::npos || !isBlank(line.substr(first + 15, equals - first - 15))) continue;
    const auto value = line.find_first_not_of(" \t", equals + 1);
    return value != std::string::npos && (line[value] == '"' || line[value] == '\'') &&
           line.find_first_not_of(" \t\"'", value) != std::string::npos;
  }
  return false;
}

}  // namespace

std::vector<std::string> codexArguments(const std::string& model) {
  std::vector<std::string> arguments{"exec", "--json", "-s", "read-only", "--ephemeral", "--skip-git-repo-check",
                                     // No update check, usage analytics, feedback upload or plugin sync.
                                     "-c", "check_for_update_on_startup=false", "-c", "analytics.enabled=false",
                                     "-c", "feedback.enabled=false", "-c", "features.plugins=false"};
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

bool codexSignedInWithoutStatus(const std::optional<std::string>& settingsText,
                                const std::function<const char*(const char*)>& variable) {
  if (const char* key = variable("CODEX_API_KEY"); key && !isBlank(key)) return true;
  return settingsText && namesOwnBaseUrl(*settingsText);
}

Availability probeCodex() {
  const auto home = codexHome();
  const auto settings = home ? readTextFile(*home / "config.toml") : std::nullopt;
  if (codexSignedInWithoutStatus(settings, [](const char* name) { return std::getenv(name); })) {
    if (!findExecutable(kProgram)) return {false, "not installed"};
    return {true, ""};
  }
  return probeWithStatusCommand(kProgram, {"login", "status"},
                                [](const ChildProcessResult& run) { return run.exitStatus == 0; });
}

std::unique_ptr<ModelClient> makeCodexClient(const ServiceSettings& settings) {
  const std::string model = settings.codex.model;
  return makeToolClient([model] {
    return ToolCommand{kProgram,     codexArguments(model), readCodexOutput, prepareCodex, describeCodexEvent,
                       refusedKeyEvent};
  });
}

}  // namespace kestrelwood::providers
