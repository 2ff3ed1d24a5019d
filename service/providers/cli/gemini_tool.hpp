#pragma once
// Gemini CLI as a reviewer: `gemini -p` with its events streamed as JSON
// lines, the model always named (without one a routing model is called
// first), the empty working folder trusted for this run only, no
// auto-approval (headless it then offers read-only tools alone), and a
// scratch home of its own so that no session file outlives the run. The
// answer is the assistant's streamed messages joined; a failure is a
// result event with status "error", a JSON object on standard error, or a
// non-zero exit status (41 means not signed in).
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

/// The answer text of a finished `gemini -p` run (stream-json lines, or the
/// one object of `-o json`), or a
/// ReviewError(ProviderFailure) sentence naming gemini.
std::string readGeminiOutput(const ChildProcessResult& run, std::string_view change);

/// The file of gemini's folder that holds a cached Google sign-in.
inline constexpr const char* kGeminiGoogleSignInFile = "oauth_creds.json";

/// The sign-in method a headless gemini run of the service uses, as the
/// tool chooses it: `security.auth.selectedType` of its settings file
/// (`settingsText`, the text of ~/.gemini/settings.json if there is one),
/// else from the environment (`variable` answers a name's value, nullptr
/// when unset): GOOGLE_GENAI_USE_GCA=true "oauth-personal",
/// GOOGLE_GENAI_USE_VERTEXAI=true "vertex-ai", GOOGLE_GEMINI_BASE_URL
/// "gateway" (which headless runs refuse) unless GEMINI_API_KEY is set too
/// ("gemini-api-key": the service selects it), GEMINI_API_KEY
/// "gemini-api-key", CLOUD_SHELL or GEMINI_CLI_USE_COMPUTE_ADC
/// "compute-default-credentials"; "" when none.
std::string geminiAuthMethod(const std::optional<std::string>& settingsText,
                             const std::function<const char*(const char*)>& variable);

/// Whether gemini accepts `method` in a headless run: the API-key method
/// with GEMINI_API_KEY set, Vertex AI with GOOGLE_CLOUD_PROJECT and
/// GOOGLE_CLOUD_LOCATION or GOOGLE_API_KEY, a Google sign-in when one is
/// cached, compute credentials always; any other method never.
bool geminiSignedIn(const std::string& method, const std::function<const char*(const char*)>& variable,
                    bool googleSignInCached);

/// Installed and signed in, from gemini's settings file, its cached sign-in
/// and this process's environment.
Availability probeGemini();

std::unique_ptr<ModelClient> makeGeminiClient(const ServiceSettings& settings);

}  // namespace kestrelwood::providers
