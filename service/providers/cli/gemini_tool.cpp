#include "service/providers/cli/gemini_tool.hpp"

#include <cstdlib>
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

std::optional<std::string> readSettingsFile() {
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return std::nullopt;
  std::ifstream file(std::string(home) + "/.gemini/settings.json", std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

std::vector<std::string> geminiArguments(const std::string& model) {
  return {"-p",
          "Review the code change given on standard input. Follow the instructions given there and answer only "
          "with the JSON document they describe.",
          "-o",
          "json",
          "-m",
          model.empty() ? std::string(kGeminiDefaultModel) : model,
          "--skip-trust"};
}

std::string readGeminiOutput(const ChildProcessResult& run, std::string_view change) {
  const auto output = findJsonDocument(run.standardOutput);
  const auto errors = findJsonDocument(run.standardError);
  const auto error = errorObject(output, errors);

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
  if (!output || !output->is_object()) failTool(unreadableSentence(kProgram, run));
  const std::string response = stringMember(*output, "response");
  if (isBlank(response)) failTool("gemini gave an empty answer.");
  return response;
}

bool geminiSignedIn(const std::optional<std::string>& settingsText,
                    const std::function<const char*(const char*)>& variable) {
  if (settingsText) {
    // Gemini's settings file may hold comments.
    const auto settings = nlohmann::json::parse(*settingsText, nullptr, false, true);
    if (settings.is_object()) {
      const auto security = settings.find("security");
      if (security != settings.end() && security->is_object()) {
        const auto auth = security->find("auth");
        if (auth != security->end() && !isBlank(stringMember(*auth, "selectedType"))) return true;
      }
      // The flat layout of older versions.
      if (!isBlank(stringMember(settings, "selectedAuthType"))) return true;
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
  return isTrue("GOOGLE_GENAI_USE_GCA") || isTrue("GOOGLE_GENAI_USE_VERTEXAI") || isSet("GOOGLE_GEMINI_BASE_URL") ||
         isSet("GEMINI_API_KEY");
}

Availability probeGemini() {
  if (!findExecutable(kProgram)) return {false, "not installed"};
  if (!geminiSignedIn(readSettingsFile(), [](const char* name) { return std::getenv(name); })) {
    return {false, "not signed in"};
  }
  return {true, ""};
}

std::unique_ptr<ModelClient> makeGeminiClient(const ServiceSettings& settings) {
  const std::string model = settings.gemini.model;
  return makeToolClient([model] { return ToolCommand{kProgram, geminiArguments(model), readGeminiOutput}; });
}

}  // namespace kestrelwood::providers
