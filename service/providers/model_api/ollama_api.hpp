#pragma once
// Ollama's native API as a model client: POST /api/chat with the
// instructions as the system message, the change as the user message, the
// whole answer at once, JSON mode and an explicit context size (Ollama cuts
// a longer prompt silently, so the evaluated prompt size is checked against
// the estimate). Availability: GET /api/tags answers and lists the model.
// Thread: the client and the probe may run on several threads at once.
#include <memory>
#include <string_view>

#include "service/providers/model/model_client.hpp"
#include "service/providers/settings/service_settings.hpp"

namespace kestrelwood::providers {

std::unique_ptr<ModelClient> makeOllamaClient(const OllamaSettings& settings);

/// Asks settings.url within about two seconds; reasons "not running",
/// "not answering as Ollama", "model <m> not pulled".
Availability ollamaAvailability(const OllamaSettings& settings);

/// Whether `listed`, a name /api/tags gives, is the model `wanted`; a name
/// without a tag means its ":latest".
bool isSameOllamaModel(std::string_view wanted, std::string_view listed);

}  // namespace kestrelwood::providers
