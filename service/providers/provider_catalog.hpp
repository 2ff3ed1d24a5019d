#pragma once
// Every provider the service ships, in the order /providers lists them, and
// the order "auto" tries them in.
#include <memory>
#include <string>
#include <vector>

#include "service/core/review/provider.hpp"
#include "service/providers/settings/service_settings.hpp"

namespace kestrelwood::providers {

struct ProviderCatalog {
  std::vector<std::unique_ptr<review::Provider>> providers;
  /// Provider types in the order "auto" tries them: the one the settings
  /// prefer, then claude, codex, gemini, ollama, local.
  std::vector<std::string> autoOrder;
};

/// claude, gemini, codex, ollama, openai, anthropic and local (the offline
/// rules with the installed linters), built from `settings`.
ProviderCatalog makeShippedProviders(const ServiceSettings& settings);

}  // namespace kestrelwood::providers
