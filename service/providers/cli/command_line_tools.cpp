#include "service/providers/cli/command_line_tools.hpp"

#include "service/providers/cli/claude_tool.hpp"
#include "service/providers/cli/codex_tool.hpp"
#include "service/providers/cli/gemini_tool.hpp"
#include "service/providers/model/ai_provider.hpp"

namespace kestrelwood::providers {
std::unique_ptr<review::Provider> makeClaudeProvider(const ServiceSettings& settings) {
  return makeAiProvider(aiProviderOptions(settings, "claude", "Claude Code"), probeClaude, makeClaudeClient(settings));
}

std::unique_ptr<review::Provider> makeGeminiProvider(const ServiceSettings& settings) {
  return makeAiProvider(aiProviderOptions(settings, "gemini", "Gemini CLI"), probeGemini, makeGeminiClient(settings));
}

std::unique_ptr<review::Provider> makeCodexProvider(const ServiceSettings& settings) {
  return makeAiProvider(aiProviderOptions(settings, "codex", "Codex CLI"), probeCodex, makeCodexClient(settings));
}

}  // namespace kestrelwood::providers
