#pragma once
// Codex CLI as a reviewer: `codex exec` in its read-only sandbox (commands
// it runs can change nothing and approvals are refused), no saved session,
// a scratch home holding a copy of its settings and sign-in (its state and
// logs go there), its update check, analytics and plugin sync off,
// the whole prompt read from standard input (`-`), events as JSON lines.
// The answer is the text of the last completed agent message; a failed
// turn, an error the turn did not recover from, or a non-zero exit status
// is a failure.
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

/// The arguments after `codex`; `model` empty leaves the tool's default.
std::vector<std::string> codexArguments(const std::string& model);

/// The answer text of a finished `codex exec --json` run, or a
/// ReviewError(ProviderFailure) sentence naming codex.
std::string readCodexOutput(const ChildProcessResult& run, std::string_view change);

/// The file of codex's home that holds its sign-in.
inline constexpr const char* kCodexSignInFile = "auth.json";

/// Whether codex will run without a sign-in of its own: CODEX_API_KEY is
/// set (exec accepts it; `codex login status` does not look at it, nor does
/// exec accept OPENAI_API_KEY), or its settings (`settingsText`, the text
/// of config.toml in $CODEX_HOME or ~/.codex) name an `openai_base_url`.
bool codexSignedInWithoutStatus(const std::optional<std::string>& settingsText,
                                const std::function<const char*(const char*)>& variable);

/// Installed and signed in, asked without spending a request: signed in
/// as codexSignedInWithoutStatus says, else when `codex login status` exits 0.
Availability probeCodex();

std::unique_ptr<ModelClient> makeCodexClient(const ServiceSettings& settings);

}  // namespace kestrelwood::providers
