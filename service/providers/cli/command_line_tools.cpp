#include "service/providers/cli/command_line_tools.hpp"

#include "service/providers/cli/claude_tool.hpp"
#include "service/providers/cli/codex_tool.hpp"
#include "service/providers/cli/gemini_tool.hpp"
#include "service/providers/model/ai_provider.hpp"

namespace kestrelwood::providers {
namespace {

AiProviderOptions optionsFor(const ServiceSettings& settings, std::string type, std::string displayName) {
  AiProviderOptions options;
  options.type = std::move(type);
  options.displayName = std::move(displayName);
  options.tokenBudget = settings.tokenBudget;
  options.maxCalls = settings.maxCalls;
  options.timeLimit = settings.reviewTimeLimit;
  return options;
}

}  // namespace

std::unique_ptr<review::Provider> makeClaudeProvider(const ServiceSettings& settings) {
  return makeAiProvider(optionsFor(settings, "claude", "Claude Code"), probeClaude, makeClaudeClient(settings));
}

std::unique_ptr<review::Provider> makeGeminiProvider(const ServiceSettings& settings) {
  return makeAiProvider(optionsFor(settings, "gemini", "Gemini CLI"), probeGemini, makeGeminiClient(settings));
}

std::unique_ptr<review::Provider> makeCodexProvider(const ServiceSettings& settings) {
  return makeAiProvider(optionsFor(settings, "codex", "Codex CLI"), probeCodex, makeCodexClient(settings));
}

}  // namespace kestrelwood::providers
