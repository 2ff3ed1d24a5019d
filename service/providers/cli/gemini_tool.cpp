#include "service/providers/cli/gemini_tool.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "service/providers/cli/tool_run.hpp"

namespace kestrelwood::providers {
namespace {

constexpr const char* kProgram = "gemini";
constexpr int kAuthenticationStatus = 41;
constexpr int kUnauthorizedStatus = 145;  // an API 401, as 401 mod 256

/// The `error` object gemini printed, on either stream.
nlohmann::json errorObject(const std::optional<nlohmann::json>& output, const std::optional<nlohmann::json>& errors) {
  for (const auto* document : {&output, &errors}) {
    if (*document && (*document)->is_object()) {
      const auto found = (*document)->find("error");
      if (found != (*document)->end() && found->is_object()) return *found;
    }
  }
  return {};
}

int errorCode(const nlohmann::json& error) {
  const auto found = error.is_object() ? error.find("code") : error.end();
  if (!error.is_object() || found == error.end()) return 0;
  if (found->is_number_integer()) return found->get<int>();
  if (found->is_string()) return std::atoi(found->get<std::string>().c_str());
  return 0;
}

/// Where gemini keeps its settings and sign-in: $GEMINI_CLI_HOME/.gemini,
/// else ~/.gemini.
std::optional<std::string> geminiFolder() {
  for (const char* name : {"GEMINI_CLI_HOME", "HOME"}) {
    if (const char* home = std::getenv(name); home && home[0] == '/') return std::string(home) + "/.gemini";
  }
  return std::nullopt;
}

const char* environmentVariable(const char* name) { return std::getenv(name); }

bool googleSignInCached() {
  const auto folder = geminiFolder();
  return folder && std::filesystem::is_regular_file(*folder + "/" + kGeminiGoogleSignInFile);
}

std::optional<std::string> settingsText() {
  const auto folder = geminiFolder();
  return folder ? readTextFile(*folder + "/settings.json") : std::nullopt;
}

/// gemini runs with a home of its own (GEMINI_CLI_HOME) in the scratch
/// folder: its session files, project list and history go there and are
/// removed with it. Its settings there hold only the sign-in method (the
/// one the probe chose), a short retry, and what turns its usage
/// statistics, telemetry and update checks off; a cached Google sign-in is
/// lent to it.
ToolRunSetup prepareGemini(const ToolFolders& folders) {
  const std::string folder = folders.home + "/.gemini";
  std::error_code error;
  std::filesystem::create_directory(folder, error);
  if (error) failTool("gemini was not run: its scratch home could not be made (" + error.message() + ").");
  nlohmann::json settings = {
      {"privacy", {{"usageStatisticsEnabled", false}}},
      {"telemetry", {{"enabled", false}}},
      // Two attempts, not ten: a refused key is reported within seconds.
      {"general", {{"enableAutoUpdate", false}, {"enableAutoUpdateNotification", false}, {"maxAttempts", 2}}},
  };
  const std::string method = geminiAuthMethod(settingsText(), environmentVariable);
  if (!method.empty()) settings["security"]["auth"]["selectedType"] = method;
  {
    std::ofstream out(folder + "/settings.json", std::ios::binary | std::ios::trunc);
    out << settings.dump(2) << "\n";
    if (!out.flush()) failTool("gemini was not run: its scratch settings could not be written.");
  }
  ToolRunSetup setup;
  setup.environment = {"GEMINI_CLI_HOME=" + folders.home, "GEMINI_TELEMETRY_ENABLED=false"};
  if (const auto home = geminiFolder()) {
    setup.afterRun = lendSignInFile(*home + "/" + kGeminiGoogleSignInFile, folder + "/" + kGeminiGoogleSignInFile);
    std::filesystem::copy_file(*home + "/google_accounts.json", folder + "/google_accounts.json", error);
  }
  return setup;
}

std::string describeGeminiEvent(const nlohmann::json& event, std::size_t& answerCharacters) {
  const std::string type = stringMember(event, "type");
  if (type == "init") return "Waiting for the model";
  if (type == "tool_use") return "Reading files";
  if (type == "message" && stringMember(event, "role") == "assistant") {
    const std::size_t characters = characterCount(stringMember(event, "content"));
    answerCharacters = trueMember(event, "delta") ? answerCharacters + characters : characters;
    return writingActivity(answerCharacters);
  }
  return {};
}

/// What the stream-json lines of a run said: the answer (the assistant's
/// messages joined) and the result event.
struct GeminiStream {
  bool any = false;
  std::string answer;
  nlohmann::json result;
};

GeminiStream readStream(std::string_view output) {
  GeminiStream stream;
  for (const auto& event : eventLines(output)) {
    const std::string type = stringMember(event, "type");
    if (type == "init" || type == "message" || type == "result") stream.any = true;
    if (type == "message" && stringMember(event, "role") == "assistant") {
      const std::string content = stringMember(event, "content");
      stream.answer = trueMember(event, "delta") ? stream.answer + content : content;
    } else if (type == "result") {
      stream.result = event;
    }
  }
  return stream;
}

}  // namespace

std::vector<std::string> geminiArguments(const std::string& model) {
  return {"-p",
          "Review the code change given on standard input. Follow the instructions given there and answer only "
          "with the JSON document they describe.",
          "-o",
          "stream-json",
          "-m",
          model.empty() ? std::string(kGeminiDefaultModel) : model,
          "--skip-trust"};
}

std::string readGeminiOutput(const ChildProcessResult& run, std::string_view change) {
  const auto stream = readStream(run.standardOutput);
  // The stream's result says "error" with the error object; the one-object
  // form (-o json) prints its error on standard error.
  const auto output = stream.any ? std::optional(stream.result) : findJsonDocument(run.standardOutput);
  const auto errors = findJsonDocument(run.standardError);
  auto error = errorObject(output, errors);
  if (!error.is_object() && stringMember(stream.result, "status") == "error") error = nlohmann::json::object();

  if (run.exitStatus != 0 || error.is_object()) {
    std::string message = stringMember(error, "message");
    if (isBlank(message)) message = isBlank(run.standardError) ? run.standardOutput : run.standardError;
    const int code = errorCode(error);
    if (run.exitStatus == kAuthenticationStatus || code == kAuthenticationStatus) {
      failTool("gemini is not signed in: run `gemini` once in a terminal or set GEMINI_API_KEY.");
    }
    if (run.exitStatus == kUnauthorizedStatus || code == 401) {
      failTool(
          "gemini's sign-in was refused (status 401): run `gemini` once in a terminal or check "
          "GEMINI_API_KEY.");
    }
    failTool(failedSentence(kProgram, run.exitStatus, messageExcerpt(message, change)));
  }
  if (stream.any) {
    if (isBlank(stream.answer)) {
      failTool(run.outputTruncated ? unreadableSentence(kProgram, run) : "gemini gave an empty answer.");
    }
    return stream.answer;
  }
  if (!output || !output->is_object()) failTool(unreadableSentence(kProgram, run));
  const std::string response = stringMember(*output, "response");
  if (isBlank(response)) failTool("gemini gave an empty answer.");
  return response;
}

std::string geminiAuthMethod(const std::optional<std::string>& settingsText,
                             const std::function<const char*(const char*)>& variable) {
  if (settingsText) {
    // Gemini's settings file may hold comments.
    const auto settings = nlohmann::json::parse(*settingsText, nullptr, false, true);
    if (settings.is_object()) {
      const auto security = settings.find("security");
      if (security != settings.end() && security->is_object()) {
        const auto auth = security->find("auth");
        if (auth != security->end()) {
          const std::string selected = stringMember(*auth, "selectedType");
          if (!isBlank(selected)) return selected;
        }
      }
      // The flat layout of older versions.
      if (const std::string selected = stringMember(settings, "selectedAuthType"); !isBlank(selected)) return selected;
    }
  }
  const auto isTrue = [&](const char* name) {
    const char* value = variable(name);
    return value && std::string_view(value) == "true";
  };
  const auto isSet = [&](const char* name) {
    const char* value = variable(name);
    return value && !isBlank(value);
  };
  // The tool's own order.
  if (isTrue("GOOGLE_GENAI_USE_GCA")) return "oauth-personal";
  if (isTrue("GOOGLE_GENAI_USE_VERTEXAI")) return "vertex-ai";
  // A base URL alone makes gemini choose its "gateway" method, which it
  // refuses without a terminal; with a key beside it the API-key method
  // reaches the same server, and the service selects that one for its runs.
  if (isSet("GOOGLE_GEMINI_BASE_URL")) return isSet("GEMINI_API_KEY") ? "gemini-api-key" : "gateway";
  if (isSet("GEMINI_API_KEY")) return "gemini-api-key";
  if (isTrue("CLOUD_SHELL") || isTrue("GEMINI_CLI_USE_COMPUTE_ADC")) return "compute-default-credentials";
  return {};
}

bool geminiSignedIn(const std::string& method, const std::function<const char*(const char*)>& variable,
                    bool googleSignInCached) {
  const auto isSet = [&](const char* name) {
    const char* value = variable(name);
    return value && !isBlank(value);
  };
  if (method == "gemini-api-key") return isSet("GEMINI_API_KEY");
  if (method == "vertex-ai") {
    return (isSet("GOOGLE_CLOUD_PROJECT") && isSet("GOOGLE_CLOUD_LOCATION")) || isSet("GOOGLE_API_KEY");
  }
  if (method == "oauth-personal") return googleSignInCached;
  return method == "compute-default-credentials";
}

Availability probeGemini() {
  if (!findExecutable(kProgram)) return {false, "not installed"};
  const std::string method = geminiAuthMethod(settingsText(), environmentVariable);
  if (!geminiSignedIn(method, environmentVariable, googleSignInCached())) return {false, "not signed in"};
  return {true, ""};
}

std::unique_ptr<ModelClient> makeGeminiClient(const ServiceSettings& settings) {
  const std::string model = settings.gemini.model;
  return makeToolClient([model] {
    return ToolCommand{kProgram, geminiArguments(model), readGeminiOutput, prepareGemini, describeGeminiEvent};
  });
}

}  // namespace kestrelwood::providers
