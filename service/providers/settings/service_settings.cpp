#include "service/providers/settings/service_settings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "service/core/file_descriptor.hpp"

namespace kestrelwood::providers {
namespace {

using nlohmann::json;

/// Reads `object[name]` into `target` when it holds the right type; a field
/// of another type is a warning and leaves the default.
template <typename T>
void readField(const json& object, const char* name, T& target, const std::string& where,
               std::vector<std::string>& warnings) {
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) return;
  const bool fits = std::is_same_v<T, std::string> ? found->is_string() : found->is_number_integer();
  if (!fits) {
    warnings.push_back("The setting \"" + where + name + "\" has the wrong type and is ignored.");
    return;
  }
  target = found->get<T>();
}

const json& section(const json& root, const char* name) {
  static const json empty = json::object();
  const auto found = root.find(name);
  return found != root.end() && found->is_object() ? *found : empty;
}

void readKey(const json& object, const char* sectionName, std::string& target, bool keysAllowed,
             std::vector<std::string>& warnings) {
  std::string key;
  readField(object, "api_key", key, std::string(sectionName) + ".", warnings);
  if (key.empty()) return;
  if (!keysAllowed) {
    warnings.push_back(std::string("The ") + sectionName +
                       " key in the settings file is ignored: the file can be read by other users (chmod 600 it).");
    return;
  }
  target = key;
}

std::string settingsPath() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  if (configHome && configHome[0] == '/') return std::string(configHome) + "/kestrelwood/review.json";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/kestrelwood/review.json";
  return {};
}

}  // namespace

ServiceSettings parseServiceSettings(const std::string& text, bool keysAllowed) {
  ServiceSettings settings;
  const json root = json::parse(text, nullptr, false);
  if (!root.is_object()) {
    settings.warnings.push_back("The settings file is not a JSON object and is ignored.");
    return settings;
  }
  auto& warnings = settings.warnings;

  std::string preferred;
  readField(root, "default_provider", preferred, "", warnings);
  if (!preferred.empty() && preferred != "auto") settings.preferredProvider = preferred;

  long long seconds = settings.reviewTimeLimit.count();
  readField(root, "review_timeout_seconds", seconds, "", warnings);
  // The page gives up after five minutes: a longer limit would only hide
  // the provider's own failure behind the page's time-out.
  settings.reviewTimeLimit = std::chrono::seconds(std::clamp<long long>(seconds, 1, 285));
  long long linterSeconds = settings.linterTimeLimit.count();
  readField(root, "linter_timeout_seconds", linterSeconds, "", warnings);
  settings.linterTimeLimit = std::chrono::seconds(std::clamp<long long>(linterSeconds, 1, 120));
  long long budget = static_cast<long long>(settings.tokenBudget);
  readField(root, "token_budget", budget, "", warnings);
  settings.tokenBudget = static_cast<std::size_t>(std::clamp<long long>(budget, 1000, 2'000'000));
  long long calls = settings.maxCalls;
  readField(root, "max_calls", calls, "", warnings);
  settings.maxCalls = static_cast<int>(std::clamp<long long>(calls, 1, 64));

  readField(section(root, "claude"), "model", settings.claude.model, "claude.", warnings);
  readField(section(root, "gemini"), "model", settings.gemini.model, "gemini.", warnings);
  readField(section(root, "codex"), "model", settings.codex.model, "codex.", warnings);

  const json& ollama = section(root, "ollama");
  readField(ollama, "url", settings.ollama.url, "ollama.", warnings);
  readField(ollama, "model", settings.ollama.model, "ollama.", warnings);
  long long context = static_cast<long long>(settings.ollama.contextTokens);
  readField(ollama, "context_tokens", context, "ollama.", warnings);
  settings.ollama.contextTokens = static_cast<std::size_t>(std::clamp<long long>(context, 2048, 1'048'576));

  const json& openai = section(root, "openai");
  readField(openai, "base_url", settings.openai.baseUrl, "openai.", warnings);
  readField(openai, "model", settings.openai.model, "openai.", warnings);
  readKey(openai, "openai", settings.openai.apiKey, keysAllowed, warnings);

  const json& anthropic = section(root, "anthropic");
  readField(anthropic, "base_url", settings.anthropic.baseUrl, "anthropic.", warnings);
  readField(anthropic, "model", settings.anthropic.model, "anthropic.", warnings);
  readKey(anthropic, "anthropic", settings.anthropic.apiKey, keysAllowed, warnings);
  return settings;
}

ServiceSettings loadServiceSettings() {
  ServiceSettings settings;
  const std::string path = settingsPath();
  if (!path.empty()) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat info {};
    if (file && ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode)) {
      std::string text;
      char buffer[8192];
      ssize_t got;
      while ((got = ::read(file.get(), buffer, sizeof buffer)) > 0 && text.size() < (1u << 20)) text.append(buffer, got);
      // A key is taken only from a file that is the user's own and that no
      // one else can read or change.
      const bool privateFile = info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
      settings = parseServiceSettings(text, privateFile);
    } else if (file || errno != ENOENT) {
      settings.warnings.push_back("The settings file " + path + " cannot be read and is ignored.");
    }
  }
  if (const char* key = std::getenv("ANTHROPIC_API_KEY"); key && *key) settings.anthropic.apiKey = key;
  if (const char* key = std::getenv("OPENAI_API_KEY"); key && *key) settings.openai.apiKey = key;
  return settings;
}

}  // namespace kestrelwood::providers
