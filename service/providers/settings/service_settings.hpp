#pragma once
// The service's settings: which provider "auto" prefers, the models, the
// time limit and the prompt budget, the model servers and their keys.
// Read from $XDG_CONFIG_HOME/kestrelwood/review.json (else
// ~/.config/kestrelwood/review.json) and the environment; every field is
// optional. Keys are taken from the file only when the file is readable by
// its owner alone, and are never written anywhere.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kestrelwood::providers {

struct CommandToolSettings {
  std::string model;  // empty: the tool's own default
};

struct OllamaSettings {
  std::string url = "http://127.0.0.1:11434";
  std::string model = "qwen2.5-coder:7b";
  std::size_t contextTokens = 32768;  // sent as num_ctx: Ollama cuts longer prompts silently
};

struct OpenAiSettings {
  std::string baseUrl;  // e.g. https://api.openai.com or http://127.0.0.1:8080; empty: not configured
  std::string model;
  std::string apiKey;   // may be empty for a local server
};

struct AnthropicSettings {
  std::string baseUrl = "https://api.anthropic.com";
  std::string model = "claude-sonnet-4-5";
  std::string apiKey;
};

struct ServiceSettings {
  /// The provider "auto" tries first, before the built-in order.
  std::optional<std::string> preferredProvider;
  /// The wall-clock limit of one review's model calls, kept below the
  /// page's five-minute wait.
  std::chrono::seconds reviewTimeLimit{270};
  /// The most estimated prompt tokens one call carries, and the most calls
  /// one review makes.
  std::size_t tokenBudget = 24000;
  int maxCalls = 4;
  /// The wall-clock limit of one linter run.
  std::chrono::seconds linterTimeLimit{30};

  CommandToolSettings claude, gemini, codex;
  OllamaSettings ollama;
  OpenAiSettings openai;
  AnthropicSettings anthropic;

  /// Sentences about the settings themselves (a file that could not be
  /// read, a key refused because the file is readable by others), for the log.
  std::vector<std::string> warnings;
};

/// The settings from the file and the environment (`environ`):
/// ANTHROPIC_API_KEY and OPENAI_API_KEY override keys in the file.
ServiceSettings loadServiceSettings();

/// The settings from a JSON text, as the file holds them; `keysAllowed`
/// false drops any key it holds with a warning. Unknown fields are ignored;
/// a field of the wrong type is a warning and keeps its default.
ServiceSettings parseServiceSettings(const std::string& json, bool keysAllowed);

}  // namespace kestrelwood::providers
