#include "service/providers/settings/service_settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "tests/service/scoped_environment.hpp"
#include "tests/shell/temp_dir.hpp"

namespace kestrelwood::providers {
namespace {

TEST(ServiceSettings, ReadsEveryFieldAndKeepsTheLimitsSane) {
  const auto settings = parseServiceSettings(R"({
    "default_provider": "ollama", "review_timeout_seconds": 9999, "token_budget": 50000, "max_calls": 6,
    "claude": {"model": "opus"}, "ollama": {"url": "http://127.0.0.1:9", "model": "llama3", "context_tokens": 65536},
    "openai": {"base_url": "http://127.0.0.1:8080", "model": "local", "api_key": "sk-file"},
    "anthropic": {"model": "claude-x", "api_key": 42}})",
                                             true);
  EXPECT_EQ(settings.preferredProvider, "ollama");
  EXPECT_EQ(settings.reviewTimeLimit.count(), 285);  // under the page's five minutes
  EXPECT_EQ(settings.tokenBudget, 50000u);
  EXPECT_EQ(settings.maxCalls, 6);
  EXPECT_EQ(settings.claude.model, "opus");
  EXPECT_EQ(settings.ollama.url, "http://127.0.0.1:9");
  EXPECT_EQ(settings.ollama.contextTokens, 65536u);
  EXPECT_EQ(settings.openai.apiKey, "sk-file");
  EXPECT_EQ(settings.anthropic.model, "claude-x");
  EXPECT_TRUE(settings.anthropic.apiKey.empty());
  ASSERT_EQ(settings.warnings.size(), 1u);
  EXPECT_NE(settings.warnings[0].find("anthropic.api_key"), std::string::npos);
}

TEST(ServiceSettings, TakesKeysOnlyFromAFileNoOneElseCanRead) {
  testing::TempDir home;
  std::filesystem::create_directories(home.path() / "kestrelwood");
  const std::string file = home / "kestrelwood/review.json";
  std::ofstream(file) << R"({"anthropic": {"api_key": "sk-ant-secret-from-file"}, "openai": {"api_key": "sk-open"}})";
  testing::ScopedEnvironment environment;
  environment.set("XDG_CONFIG_HOME", home.path().string());
  environment.unset("ANTHROPIC_API_KEY");
  environment.unset("OPENAI_API_KEY");

  ::chmod(file.c_str(), 0644);
  auto shared = loadServiceSettings();
  EXPECT_TRUE(shared.anthropic.apiKey.empty());
  ASSERT_FALSE(shared.warnings.empty());
  EXPECT_NE(shared.warnings[0].find("chmod 600"), std::string::npos);
  for (const auto& warning : shared.warnings) EXPECT_EQ(warning.find("sk-ant-secret"), std::string::npos);

  ::chmod(file.c_str(), 0600);
  EXPECT_EQ(loadServiceSettings().anthropic.apiKey, "sk-ant-secret-from-file");

  // The environment wins over the file.
  environment.set("ANTHROPIC_API_KEY", "sk-ant-from-env");
  EXPECT_EQ(loadServiceSettings().anthropic.apiKey, "sk-ant-from-env");
  environment.unset("ANTHROPIC_API_KEY");

  std::ofstream(file) << "not json";
  const auto broken = loadServiceSettings();
  EXPECT_EQ(broken.reviewTimeLimit.count(), 270);
  EXPECT_FALSE(broken.warnings.empty());
}

}  // namespace
}  // namespace kestrelwood::providers
