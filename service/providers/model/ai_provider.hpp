#pragma once
// An AI reviewer: the change split into prompts that fit the provider's
// budget (secrets masked), each prompt's instructions followed by the
// repository's guidelines for the files it shows, one model call per prompt
// within one deadline, each answer read into findings checked against the
// change, plus the offline findings for secrets and conflict markers.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "service/core/review/provider.hpp"
#include "service/providers/model/model_client.hpp"
#include "service/providers/settings/service_settings.hpp"

namespace kestrelwood::providers {

struct AiProviderOptions {
  std::string type;          // the `provider_type` word: "claude", "ollama", ...
  std::string displayName;   // "Claude Code"
  std::size_t tokenBudget = 24000;  // estimated prompt tokens per call
  int maxCalls = 4;
  std::chrono::seconds timeLimit{270};  // for all of one review's calls
  std::size_t answerTokens = 8192;
};

/// The options the settings give every AI reviewer: budget, calls and the
/// review's time limit.
inline AiProviderOptions aiProviderOptions(const ServiceSettings& settings, std::string type, std::string displayName) {
  AiProviderOptions options;
  options.type = std::move(type);
  options.displayName = std::move(displayName);
  options.tokenBudget = settings.tokenBudget;
  options.maxCalls = settings.maxCalls;
  options.timeLimit = settings.reviewTimeLimit;
  return options;
}

/// Asked at most every few seconds: /providers and a review ask in turn.
using AvailabilityProbe = std::function<Availability()>;

/// `name()` is the display name, followed by the reason in parentheses
/// while the probe says it is not available.
std::unique_ptr<review::Provider> makeAiProvider(AiProviderOptions options, AvailabilityProbe probe,
                                                 std::unique_ptr<ModelClient> client);

}  // namespace kestrelwood::providers
