#pragma once
// Gemini CLI as a reviewer: `gemini -p` with JSON output, the model always
// named (without one a routing model is called first), the empty working
// folder trusted for this run only, and no auto-approval: headless it then
// offers read-only tools alone. The answer is `response` on standard
// output; errors are a JSON object on standard error and a non-zero exit
// status (41 means not signed in).
// Thread: all functions may run on several threads at once.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/providers/model/model_client.hpp"
#include "service/providers/process/child_process.hpp"
#include "service/providers/settings/service_settings.hpp"

namespace kestrelwood::providers {

/// The model asked when the settings name none.
inline constexpr const char* kGeminiDefaultModel = "gemini-2.5-pro";

/// The arguments after `gemini`; `model` empty means kGeminiDefaultModel.
std::vector<std::string> geminiArguments(const std::string& model);

/// The answer text of a finished `gemini -p -o json` run, or a
/// ReviewError(ProviderFailure) sentence naming gemini.
std::string readGeminiOutput(const ChildProcessResult& run, std::string_view change);

/// Gemini has no status command: it is signed in when its settings file
/// (`settingsText`, the text of ~/.gemini/settings.json if there is one)
/// names `security.auth.selectedType`, or when the environment (`variable`
/// answers a name's value, nullptr when unset) holds
/// GOOGLE_GENAI_USE_GCA=true, GOOGLE_GENAI_USE_VERTEXAI=true,
/// GOOGLE_GEMINI_BASE_URL or GEMINI_API_KEY.
bool geminiSignedIn(const std::optional<std::string>& settingsText,
                    const std::function<const char*(const char*)>& variable);

/// Installed and signed in, from $HOME/.gemini/settings.json and this
/// process's environment.
Availability probeGemini();

std::unique_ptr<ModelClient> makeGeminiClient(const ServiceSettings& settings);

}  // namespace kestrelwood::providers
