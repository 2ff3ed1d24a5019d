#pragma once
// Claude Code as a reviewer: `claude -p` with every built-in tool removed
// (`--tools ""`: it can neither edit files nor run commands), JSON output,
// no saved session. Its one result object carries the answer in `result`
// and failure in `is_error` and the exit status (`subtype` can say
// "success" on a failed run, so it is not read).
// Thread: all functions may run on several threads at once.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "service/providers/model/model_client.hpp"
#include "service/providers/process/child_process.hpp"
#include "service/providers/settings/service_settings.hpp"

namespace kestrelwood::providers {

/// The arguments after `claude`; `model` empty leaves the tool's default.
std::vector<std::string> claudeArguments(const std::string& model);

/// The answer text of a finished `claude -p --output-format json` run, or a
/// ReviewError(ProviderFailure) sentence naming claude.
std::string readClaudeOutput(const ChildProcessResult& run, std::string_view change);

/// Whether a finished `claude auth status` run says it is signed in: exit
/// status 0, and `loggedIn` not false when it printed its JSON.
bool claudeSignedIn(const ChildProcessResult& statusRun);

/// Installed and signed in, asked without spending a request.
Availability probeClaude();

std::unique_ptr<ModelClient> makeClaudeClient(const ServiceSettings& settings);

}  // namespace kestrelwood::providers
