#pragma once
// Codex CLI as a reviewer: `codex exec` in its read-only sandbox (commands
// it runs can change nothing and approvals are refused), no saved session,
// the whole prompt read from standard input (`-`), events as JSON lines.
// The answer is the text of the last completed agent message; a failed
// turn, an error the turn did not recover from, or a non-zero exit status
// is a failure.
// Thread: all functions may run on several threads at once.
#include <memory>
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

/// Installed and signed in, asked without spending a request: signed in
/// when CODEX_API_KEY is set (exec accepts it; `codex login status` does
/// not look at it), else when `codex login status` exits 0.
Availability probeCodex();

std::unique_ptr<ModelClient> makeCodexClient(const ServiceSettings& settings);

}  // namespace kestrelwood::providers
