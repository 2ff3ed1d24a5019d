// The three API reviewers end to end: a change built in memory, the
// provider made from settings, a loopback server answering as the API
// would, findings read back (and those off the change dropped).
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <stop_token>

#include "service/core/review_error.hpp"
#include "service/providers/model_api/model_apis.hpp"
#include "service/providers/model/prompt_plan.hpp"
#include "tests/service/change_builder.hpp"
#include "tests/service/providers_model_api/api_under_test.hpp"
#include "tests/service/providers_model_api/model_api_server.hpp"

namespace kestrelwood::testing {
namespace {

using nlohmann::json;
using providers::ServiceSettings;

struct ProviderUnderTest {
  ApiUnderTest api;
  std::string type;
  std::string displayName;
  std::function<std::unique_ptr<review::Provider>(const ServiceSettings&)> make;
  std::function<void(ServiceSettings&, const std::string& url)> pointAt;
};

std::ostream& operator<<(std::ostream& out, const ProviderUnderTest& provider) { return out << provider.type; }

const ProviderUnderTest kOllama{ollamaUnderTest(), "ollama", "Ollama (qwen2.5-coder:7b)", providers::makeOllamaProvider,
                                [](ServiceSettings& settings, const std::string& url) {
                                  settings.ollama.url = url;
                                  settings.ollama.model = "qwen2.5-coder:7b";
                                }};
const ProviderUnderTest kOpenAi{openAiUnderTest(), "openai", "OpenAI-compatible (gpt-4.1-mini)",
                                providers::makeOpenAiProvider,
                                [](ServiceSettings& settings, const std::string& url) {
                                  settings.openai = {url, "gpt-4.1-mini", "sk-test-openai-key"};
                                }};
const ProviderUnderTest kAnthropic{anthropicUnderTest(), "anthropic", "Anthropic API (claude-sonnet-4-5)",
                                   providers::makeAnthropicProvider,
                                   [](ServiceSettings& settings, const std::string& url) {
                                     settings.anthropic = {url, "claude-sonnet-4-5", "sk-ant-test-key-1234"};
                                   }};

repository::ChangeSet changeOfConfig() {
  repository::ChangeSet changes;
  changes.files.push_back(fileChangeOf("app/config.py", {{false, "import os"},
                                                         {true, "DEBUG = True"},
                                                         {true, "TIMEOUT = 0"},
                                                         {false, "print(os.name)"}}));
  return changes;
}

/// One finding on an added line, one on an unchanged line, one in a file
/// the change does not hold.
const char* kFindings = R"({"summary":"Debug mode is switched on.","findings":[
  {"file":"app/config.py","start_line":2,"end_line":2,"severity":"high","category":"security",
   "title":"Debug mode left on","explanation":"Debug mode exposes internals.",
   "existing_lines":["DEBUG = True"],"improved_lines":["DEBUG = False"]},
  {"file":"app/config.py","start_line":4,"end_line":4,"severity":"low","category":"style",
   "title":"Print on import","explanation":"An unchanged line."},
  {"file":"app/other.py","start_line":1,"end_line":1,"severity":"medium","category":"bug",
   "title":"Somewhere else","explanation":"Not part of the change."}]})";

class ModelApiProviders : public ::testing::TestWithParam<ProviderUnderTest> {
 protected:
  std::unique_ptr<review::Provider> provider() {
    ServiceSettings settings;
    GetParam().pointAt(settings, server_.url());
    return GetParam().make(settings);
  }
  ModelApiServer server_;
};

TEST_P(ModelApiProviders, ReviewsAChangeKeepingOnlyFindingsOnItsAddedLines) {
  const auto& subject = GetParam();
  server_.script("/api/tags", ScriptedAnswer{200, R"({"models":[{"name":"qwen2.5-coder:7b"}]})"});
  server_.script(subject.api.path, ScriptedAnswer{200, subject.api.answerHolding(kFindings)});
  const auto reviewer = provider();
  ASSERT_TRUE(reviewer->available());
  EXPECT_EQ(reviewer->type(), subject.type);
  EXPECT_EQ(reviewer->name(), subject.displayName);

  const auto changes = changeOfConfig();
  const auto result = reviewer->review({changes, {}});

  ASSERT_EQ(result.findings.size(), 1u);
  const auto& finding = result.findings[0];
  EXPECT_EQ(finding.file, "app/config.py");
  EXPECT_EQ(finding.line, 2);
  EXPECT_EQ(finding.title, "Debug mode left on");
  EXPECT_EQ(finding.severity, review::Severity::High);
  ASSERT_TRUE(finding.fix.has_value());
  EXPECT_EQ(finding.fix->startLine, 2);
  EXPECT_EQ(finding.fix->replacementLines, std::vector<std::string>{"DEBUG = False"});
  EXPECT_NE(std::find(result.notes.begin(), result.notes.end(),
                      "2 findings were left out: outside the changed lines, repeated, or unreadable."),
            result.notes.end());

  // The model was shown the change, numbered, under the instructions.
  std::vector<RecordedRequest> calls;
  for (const auto& request : server_.requests())
    if (request.path == subject.api.path) calls.push_back(request);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].body.find("### File: app/config.py"), std::string::npos);
  EXPECT_NE(calls[0].body.find("DEBUG = True"), std::string::npos);
}

TEST_P(ModelApiProviders, AFailingApiFailsTheReviewWithItsSentence) {
  const auto& subject = GetParam();
  server_.script(subject.api.path, ScriptedAnswer{529, R"({"type":"error","error":{"type":"overloaded_error"}})"});
  const auto changes = changeOfConfig();
  try {
    provider()->review({changes, {}});
    FAIL() << "the review succeeded";
  } catch (const review::ReviewError& error) {
    EXPECT_EQ(error.kind(), review::ErrorKind::ProviderFailure);
    EXPECT_EQ(std::string(error.what()), subject.api.subject + " is overloaded (529): try again in a few minutes.");
  }
}

/// The steps a review reports, as "stage | detail"; asks the review to stop
/// once the model has been heard writing.
struct StepsUntilWriting final : review::ReviewProgress {
  std::mutex mutex;
  std::vector<std::string> steps;
  std::stop_source stop;
  bool stopWhenWriting = false;
  void report(const review::ProgressStep& step) override {
    std::lock_guard lock(mutex);
    steps.push_back(step.stage + " | " + step.detail);
    if (stopWhenWriting && step.detail.find("Writing the answer") != std::string::npos) stop.request_stop();
  }
};

TEST_P(ModelApiProviders, AStreamedReviewTellsWhatTheModelWritesAndStopsMidAnswer) {
  const auto& subject = GetParam();
  server_.script("/api/tags", ScriptedAnswer{200, R"({"models":[{"name":"qwen2.5-coder:7b"}]})"});
  ScriptedAnswer streamed;
  const std::string findings = kFindings;
  std::vector<std::string> parts;
  for (std::size_t at = 0; at < findings.size(); at += 40) parts.push_back(findings.substr(at, 40));
  streamed.streamed = subject.api.streamHolding(parts);
  streamed.pause = std::chrono::milliseconds(20);
  server_.script(subject.api.path, streamed);
  const auto changes = changeOfConfig();

  StepsUntilWriting watched;
  EXPECT_EQ(provider()->review({changes, {}, watched}).findings.size(), 1u);
  ASSERT_GE(watched.steps.size(), 3u);
  EXPECT_EQ(watched.steps.front(), "Model call | 1 of 1: app/config.py");
  EXPECT_TRUE(watched.steps[1].starts_with("Model call | 1 of 1: app/config.py · Writing the answer, ")) << watched.steps[1];
  EXPECT_NE(std::find(watched.steps.begin(), watched.steps.end(), "Reading the answer | 1 of 1: app/config.py"),
            watched.steps.end());

  // The same answer, slower: stopped once the model is heard writing, the
  // review ends as cancelled while the answer is still coming.
  streamed.pause = std::chrono::milliseconds(300);
  server_.script(subject.api.path, streamed);
  StepsUntilWriting stopping;
  stopping.stopWhenWriting = true;
  try {
    provider()->review({changes, {}, stopping, stopping.stop.get_token()});
    ADD_FAILURE() << "the review went on";
  } catch (const review::ReviewError& error) {
    EXPECT_EQ(error.kind(), review::ErrorKind::Cancelled);
  }
  EXPECT_EQ(std::count_if(stopping.steps.begin(), stopping.steps.end(),
                          [](const std::string& step) { return step.starts_with("Reading the answer"); }),
            0);
}

INSTANTIATE_TEST_SUITE_P(EveryApi, ModelApiProviders, ::testing::Values(kOllama, kOpenAi, kAnthropic),
                         [](const auto& info) { return info.param.type; });

TEST(OllamaProvider, SaysWhyItIsNotAvailable) {
  ModelApiServer server;
  server.script("/api/tags", ScriptedAnswer{200, R"({"models":[{"name":"llama3:latest"}]})"});
  ServiceSettings settings;
  settings.ollama.url = server.url();
  settings.ollama.model = "qwen2.5-coder:7b";
  const auto reviewer = providers::makeOllamaProvider(settings);
  EXPECT_FALSE(reviewer->available());
  EXPECT_EQ(reviewer->name(), "Ollama (qwen2.5-coder:7b) (model qwen2.5-coder:7b not pulled)");
}

TEST(OllamaProvider, EveryPromptFitsInTheContextWithRoomForTheAnswer) {
  ModelApiServer server;
  server.script("/api/chat", ScriptedAnswer{200, ollamaUnderTest().answerHolding(R"({"findings":[]})")});
  ServiceSettings settings;
  settings.ollama.url = server.url();
  settings.ollama.contextTokens = 4096;
  settings.maxCalls = 8;

  // Three files of about 1200 estimated tokens each: more than one 4096-token
  // context can take with the instructions and an answer.
  repository::ChangeSet changes;
  std::vector<std::string> texts;
  for (int i = 0; i < 120; ++i) texts.push_back("value_" + std::to_string(i) + " = compute(" + std::string(24, 'a') + ")");
  for (const char* path : {"a.py", "b.py", "c.py"}) {
    std::vector<ChangeLine> lines;
    for (const auto& text : texts) lines.push_back({true, text});
    changes.files.push_back(fileChangeOf(path, lines));
  }
  const auto result = providers::makeOllamaProvider(settings)->review({changes, {}});
  EXPECT_TRUE(result.findings.empty());

  const auto calls = server.requests();
  ASSERT_GE(calls.size(), 2u);
  for (const auto& call : calls) {
    const json body = json::parse(call.body);
    const std::size_t context = body["options"]["num_ctx"];
    const std::size_t answer = body["options"]["num_predict"];
    const std::size_t prompt = providers::estimateTokens(body["messages"][0]["content"].get<std::string>()) +
                               providers::estimateTokens(body["messages"][1]["content"].get<std::string>());
    EXPECT_EQ(context, 4096u);
    EXPECT_GT(answer, 0u);
    EXPECT_LE(prompt + answer, context) << "prompt " << prompt << ", answer " << answer;
  }
}

}  // namespace
}  // namespace kestrelwood::testing
