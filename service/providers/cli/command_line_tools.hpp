#pragma once
// The AI command-line tools as reviewers: claude, gemini and codex, each
// run once per prompt, read-only, with the prompt on standard input.
#include <memory>

#include "service/core/review/provider.hpp"
#include "service/providers/settings/service_settings.hpp"

namespace kestrelwood::providers {

std::unique_ptr<review::Provider> makeClaudeProvider(const ServiceSettings& settings);
std::unique_ptr<review::Provider> makeGeminiProvider(const ServiceSettings& settings);
std::unique_ptr<review::Provider> makeCodexProvider(const ServiceSettings& settings);

}  // namespace kestrelwood::providers
