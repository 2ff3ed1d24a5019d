#include "service/providers/model_api/model_apis.hpp"

#include <algorithm>

#include "service/providers/model_api/anthropic_api.hpp"
#include "service/providers/model_api/ollama_api.hpp"
#include "service/providers/model_api/openai_api.hpp"
#include "service/providers/model/ai_provider.hpp"
#include "service/providers/model/prompt_plan.hpp"

namespace kestrelwood::providers {
namespace {

constexpr std::size_t kAnswerTokens = 8192;


/// The longest instructions any template gives, plus room for the chat
/// template's role markers: what a call adds to its change text.
std::size_t instructionsTokens() {
  std::size_t most = 0;
  for (const bool terraform : {false, true})
    for (const bool ansible : {false, true})
      most = std::max(most, estimateTokens(reviewInstructions({terraform, ansible})));
  return most + 256;
}

}  // namespace

std::unique_ptr<review::Provider> makeOllamaProvider(const ServiceSettings& settings) {
  auto options = aiProviderOptions(settings, "ollama", "Ollama (" + settings.ollama.model + ")");
  // Instructions, change and answer must all fit in num_ctx, or Ollama
  // drops part of the prompt: the answer takes at most a quarter of it.
  const std::size_t context = settings.ollama.contextTokens;
  options.answerTokens = std::min(kAnswerTokens, context / 4);
  const std::size_t reserved = options.answerTokens + instructionsTokens();
  constexpr std::size_t kSmallestBudget = 512;
  options.tokenBudget =
      std::max(kSmallestBudget, std::min(settings.tokenBudget, context > reserved ? context - reserved : 0));
  const OllamaSettings ollama = settings.ollama;
  return makeAiProvider(std::move(options), [ollama] { return ollamaAvailability(ollama); },
                        makeOllamaClient(settings.ollama));
}

std::unique_ptr<review::Provider> makeOpenAiProvider(const ServiceSettings& settings) {
  const auto& model = settings.openai.model;
  auto options = aiProviderOptions(settings, "openai", model.empty() ? "OpenAI-compatible" : "OpenAI-compatible (" + model + ")");
  const OpenAiSettings openai = settings.openai;
  return makeAiProvider(std::move(options), [openai] { return openAiAvailability(openai); },
                        makeOpenAiClient(settings.openai));
}

std::unique_ptr<review::Provider> makeAnthropicProvider(const ServiceSettings& settings) {
  auto options = aiProviderOptions(settings, "anthropic", "Anthropic API (" + settings.anthropic.model + ")");
  const AnthropicSettings anthropic = settings.anthropic;
  return makeAiProvider(std::move(options), [anthropic] { return anthropicAvailability(anthropic); },
                        makeAnthropicClient(settings.anthropic));
}

}  // namespace kestrelwood::providers
