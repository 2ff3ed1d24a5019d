#pragma once
// The Anthropic Messages API as a model client: the instructions as the
// system prompt, the change as the one user message, the answer's text
// blocks joined.
// Thread: the client may run on several threads at once.
#include <memory>
#include <string>

#include "service/providers/model/model_client.hpp"
#include "service/providers/settings/service_settings.hpp"

namespace kestrelwood::providers {

std::unique_ptr<ModelClient> makeAnthropicClient(const AnthropicSettings& settings);

/// Available when a key is set; reason "no API key".
Availability anthropicAvailability(const AnthropicSettings& settings);

/// The messages URL under `baseUrl`, which may already end in "/v1".
std::string messagesUrl(std::string baseUrl);

}  // namespace kestrelwood::providers
