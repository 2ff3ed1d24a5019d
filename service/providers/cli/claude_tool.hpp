#pragma once
// Claude Code as a reviewer: `claude -p` with every built-in tool removed
// (`--tools ""`: it can neither edit files nor run commands), its events
// streamed as JSON lines (with the answer's text as it is written, for the
// activity), no saved session, few retries and no non-essential traffic.
// The final result object carries the answer in `result` and failure in
// `is_error` and the exit status (`subtype` can say "success" on a failed
// run, so it is not read).
// Thread: all functions may run on several threads at once.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "service/providers/model/model_client.hpp"
#include "service/providers/process/child_process.hpp"
#include "service/providers/settings/service_settings.hpp"

namespace kestrelwood::providers {

/// How often claude retries a failed model call: a refused key is then
/// reported within seconds (its own default retries for minutes).
inline constexpr int kClaudeRetries = 2;

/// The arguments after `claude`; `model` empty leaves the tool's default.
std::vector<std::string> claudeArguments(const std::string& model);

/// The answer text of a finished `claude -p` run (stream-json lines, or the
/// one object of `--output-format json`), or a
/// ReviewError(ProviderFailure) sentence naming claude.
std::string readClaudeOutput(const ChildProcessResult& run, std::string_view change);

/// Whether a finished `claude auth status` run says it is signed in: exit
/// status 0, and `loggedIn` not false when it printed its JSON.
bool claudeSignedIn(const ChildProcessResult& statusRun);

/// Installed and signed in, asked without spending a request.
Availability probeClaude();

std::unique_ptr<ModelClient> makeClaudeClient(const ServiceSettings& settings);

}  // namespace kestrelwood::providers
