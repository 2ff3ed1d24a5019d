#pragma once
// An OpenAI-compatible chat-completions endpoint as a model client: the
// hosted API or a local server (llama.cpp, vLLM, ...). JSON mode is asked
// for; a server that refuses it, or a model that refuses max_tokens or a
// temperature of 0, is asked again without what it refused.
// Thread: the client may run on several threads at once.
#include <memory>
#include <string>

#include "service/providers/model/model_client.hpp"
#include "service/providers/settings/service_settings.hpp"

namespace kestrelwood::providers {

std::unique_ptr<ModelClient> makeOpenAiClient(const OpenAiSettings& settings);

/// Configured: a base URL and a model. Available: configured, and a key is
/// set or the server is on this machine. Reasons "not configured", "no API key".
Availability openAiAvailability(const OpenAiSettings& settings);

/// The chat-completions URL under `baseUrl`, which may already end in "/v1".
std::string chatCompletionsUrl(std::string baseUrl);

}  // namespace kestrelwood::providers
