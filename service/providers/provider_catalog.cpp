#include "service/providers/provider_catalog.hpp"

#include <algorithm>

#include "service/providers/cli/command_line_tools.hpp"
#include "service/providers/model_api/model_apis.hpp"
#include "service/providers/linters/linted_local_provider.hpp"

namespace kestrelwood::providers {

ProviderCatalog makeShippedProviders(const ServiceSettings& settings) {
  ProviderCatalog catalog;
  catalog.providers.push_back(makeClaudeProvider(settings));
  catalog.providers.push_back(makeGeminiProvider(settings));
  catalog.providers.push_back(makeCodexProvider(settings));
  catalog.providers.push_back(makeOllamaProvider(settings));
  catalog.providers.push_back(makeOpenAiProvider(settings));
  catalog.providers.push_back(makeAnthropicProvider(settings));
  catalog.providers.push_back(makeLocalProviderWithLinters(settings));

  // The hosted APIs join "auto" only when the settings prefer one of them:
  // a key in the environment alone should not send a change off the machine.
  if (settings.preferredProvider) catalog.autoOrder.push_back(*settings.preferredProvider);
  for (const char* type : {"claude", "codex", "gemini", "ollama", "local"}) {
    if (std::find(catalog.autoOrder.begin(), catalog.autoOrder.end(), type) == catalog.autoOrder.end()) {
      catalog.autoOrder.emplace_back(type);
    }
  }
  return catalog;
}

}  // namespace kestrelwood::providers
