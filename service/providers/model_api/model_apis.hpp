#pragma once
// Model APIs over HTTP as reviewers: Ollama (local), an OpenAI-compatible
// chat-completions endpoint (hosted or local) and the Anthropic Messages API.
#include <memory>

#include "service/core/review/provider.hpp"
#include "service/providers/settings/service_settings.hpp"

namespace kestrelwood::providers {

std::unique_ptr<review::Provider> makeOllamaProvider(const ServiceSettings& settings);
std::unique_ptr<review::Provider> makeOpenAiProvider(const ServiceSettings& settings);
std::unique_ptr<review::Provider> makeAnthropicProvider(const ServiceSettings& settings);

}  // namespace kestrelwood::providers
