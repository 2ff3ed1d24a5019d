#include "service/providers/model/ai_provider.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "service/core/api/review_run.hpp"
#include "service/core/api/review_runner.hpp"
#include "service/core/review_error.hpp"
#include "tests/service/change_builder.hpp"
#include "tests/service/git_fixture.hpp"

namespace kestrelwood::providers {
namespace {

using testing::fileChangeOf;

/// A model client that records what it was shown and answers from a script.
struct RecordingClient : ModelClient {
  struct Log {
    std::mutex mutex;
    std::vector<ModelRequest> requests;
  };
  std::shared_ptr<Log> log = std::make_shared<Log>();
  std::function<std::string(const ModelRequest&)> answer = [](const ModelRequest&) {
    return std::string(R"({"summary": "Looks fine.", "findings": []})");
  };

  std::string complete(const ModelRequest& request) override {
    std::lock_guard lock(log->mutex);
    log->requests.push_back(request);
    return answer(request);
  }
};

struct Reviewer {
  std::shared_ptr<RecordingClient::Log> log;
  std::unique_ptr<review::Provider> provider;
};

Reviewer reviewerWith(AiProviderOptions options, std::function<std::string(const ModelRequest&)> answer = nullptr,
                      AvailabilityProbe probe = [] { return Availability{true, ""}; }) {
  auto client = std::make_unique<RecordingClient>();
  if (answer) client->answer = std::move(answer);
  auto log = client->log;
  return {log, makeAiProvider(std::move(options), std::move(probe), std::move(client))};
}

const std::string kAwsKey = "AKIA" "QWERTYUIOPASDFGH";
// A body of real length: a block with less in it is a placeholder, not a key.
const std::string kKeyBody = "MIIEpAIBAAKCAQEA3Tz2mr7SZiAMfQyuvBjM2YT6nj2xbNQyu4twUeXqP8s9w2aeJf4rZ";

repository::ChangeSet secretChange() {
  repository::ChangeSet changes;
  changes.workTree = "/tmp/repo";
  changes.files.push_back(fileChangeOf("config/deploy.pem", {{true, "-----BEGIN OPENSSH PRIVATE KEY-----"},
                                                            {true, kKeyBody},
                                                            {true, "-----END OPENSSH PRIVATE KEY-----"}}));
  const std::string keyLine = "AWS_ACCESS_KEY_ID=" + kAwsKey;
  changes.files.push_back(fileChangeOf("deploy.sh", {{false, "#!/bin/sh"}, {true, keyLine}, {true, "aws s3 ls"}}));
  return changes;
}

TEST(AiProvider, NoSecretReachesTheModelAndTheSecretsAreStillReported) {
  auto [log, provider] = reviewerWith({"claude", "Claude Code"});
  const auto changes = secretChange();
  const auto result = provider->review({changes, {}});

  ASSERT_EQ(log->requests.size(), 1u);
  const auto& sent = log->requests[0];
  for (const auto& text : {sent.instructions, sent.content}) {
    EXPECT_EQ(text.find(kAwsKey), std::string::npos) << text;
    EXPECT_EQ(text.find(kKeyBody), std::string::npos) << text;
  }
  EXPECT_NE(sent.content.find("### File: deploy.sh"), std::string::npos);

  std::vector<std::string> reported;
  for (const auto& finding : result.findings) reported.push_back(finding.file + ":" + finding.ruleId);
  EXPECT_NE(std::find(reported.begin(), reported.end(), "deploy.sh:secret-aws-access-key"), reported.end());
  EXPECT_NE(std::find(reported.begin(), reported.end(), "config/deploy.pem:secret-private-key"), reported.end());
  for (const auto& finding : result.findings) {
    EXPECT_EQ(finding.explanation.find(kAwsKey), std::string::npos);
  }
  ASSERT_FALSE(result.notes.empty());
  EXPECT_EQ(result.notes[0], "Claude Code: Looks fine.");
}

TEST(AiProvider, KeepsTheModelsCheckedFindingsAndCountsTheDropped) {
  auto [log, provider] = reviewerWith({"gemini", "Gemini CLI"}, [](const ModelRequest&) {
    return std::string(R"(```json
{"summary": "Two notes.", "findings": [
 {"file": "deploy.sh", "start_line": 3, "severity": "low", "category": "style", "title": "Quote the bucket",
  "explanation": "x", "existing_lines": ["aws s3 ls"], "improved_lines": ["aws s3 ls \"s3://bucket\""]},
 {"file": "deploy.sh", "start_line": 1, "title": "Unchanged shebang"},
 {"file": "/etc/shadow", "start_line": 1, "title": "Outside"}]}
```)");
  });
  const auto changes = secretChange();
  const auto result = provider->review({changes, {}});
  const auto found = std::find_if(result.findings.begin(), result.findings.end(),
                                  [](const review::Finding& f) { return f.ruleId == "gemini/style"; });
  ASSERT_NE(found, result.findings.end());
  EXPECT_EQ(found->line, 3);
  ASSERT_TRUE(found->fix);
  EXPECT_EQ(found->fix->originalLines, (std::vector<std::string>{"aws s3 ls"}));
  EXPECT_NE(std::find(result.notes.begin(), result.notes.end(),
                      "2 findings were left out: outside the changed lines, repeated, or unreadable."),
            result.notes.end());
}

TEST(AiProvider, SplitsALargeChangeAndNamesWhatWasLeftOut) {
  repository::ChangeSet changes;
  changes.workTree = "/tmp/repo";
  std::vector<std::string> texts;
  for (int i = 0; i < 60; ++i) texts.push_back("value_" + std::to_string(i) + " = " + std::string(100, 'v'));
  for (const char* name : {"a.py", "b.py", "c.py", "d.py", "e.py"}) {
    std::vector<testing::ChangeLine> lines;
    for (const auto& text : texts) lines.push_back({true, text});
    changes.files.push_back(fileChangeOf(name, lines));
  }
  AiProviderOptions options{"ollama", "Ollama (qwen)"};
  options.tokenBudget = 2500;  // one file (about 1,800 tokens) per call
  options.maxCalls = 3;
  auto [log, provider] = reviewerWith(options, [](const ModelRequest& request) {
    // Each call reports on the first file it was shown.
    const auto start = request.content.find("### File: ") + 10;
    const auto file = request.content.substr(start, request.content.find(' ', start) - start);  // "a.py (new file)"
    return R"({"findings": [{"file": ")" + file + R"(", "start_line": 2, "title": "Seen"}]})";
  });
  const auto result = provider->review({changes, {}});

  ASSERT_EQ(log->requests.size(), 3u);
  EXPECT_NE(log->requests[0].content.find("Part 1 of 3"), std::string::npos);
  EXPECT_EQ(result.findings.size(), 3u);
  const std::string notes = [&] {
    std::string all;
    for (const auto& note : result.notes) all += note + "\n";
    return all;
  }();
  EXPECT_NE(notes.find("reviewed in 3 parts"), std::string::npos) << notes;
  EXPECT_NE(notes.find("Not reviewed by Ollama (qwen) (over the limit of 3 requests): d.py, e.py."), std::string::npos)
      << notes;
  // Every call shares one deadline.
  EXPECT_EQ(log->requests[0].deadline, log->requests[2].deadline);
}

/// Every step a review reports, as "stage | detail | done/total".
struct RecordedSteps final : review::ReviewProgress {
  std::vector<std::string> steps;
  void report(const review::ProgressStep& step) override {
    steps.push_back(step.stage + " | " + step.detail + " | " + std::to_string(step.done) + "/" + std::to_string(step.total));
  }
};

TEST(AiProvider, ReportsEachCallWithItsFilesWhatTheModelDoesAndTheReading) {
  repository::ChangeSet changes;
  changes.workTree = "/tmp/repo";
  for (const char* name : {"a.py", "b.py"}) changes.files.push_back(fileChangeOf(name, {{true, std::string(6000, 'x')}}));
  AiProviderOptions options{"ollama", "Ollama (qwen)"};
  options.tokenBudget = 2500;  // one file per call
  auto [log, provider] = reviewerWith(options, [](const ModelRequest& request) {
    request.activity("Writing the answer, 40 characters");
    return std::string(R"({"findings": []})");
  });
  RecordedSteps progress;
  provider->review({changes, {}, progress});
  EXPECT_EQ(progress.steps, (std::vector<std::string>{
                                "Model call | 1 of 2: a.py | 0/2",
                                "Model call | 1 of 2: a.py · Writing the answer, 40 characters | 0/2",
                                "Reading the answer | 1 of 2: a.py | 1/2",
                                "Model call | 2 of 2: b.py | 1/2",
                                "Model call | 2 of 2: b.py · Writing the answer, 40 characters | 1/2",
                                "Reading the answer | 2 of 2: b.py | 2/2",
                                "Running the rules | secrets and conflict markers | 0/0",
                            }));

  // Stopped while the first call runs: no second call, and the review ends as cancelled.
  std::stop_source stop;
  auto [stoppedLog, stopped] = reviewerWith(options, [&stop](const ModelRequest&) {
    stop.request_stop();
    return std::string(R"({"findings": []})");
  });
  try {
    stopped->review({changes, {}, review::ReviewProgress::ignored(), stop.get_token()});
    ADD_FAILURE() << "the review went on";
  } catch (const review::ReviewError& error) {
    EXPECT_EQ(error.kind(), review::ErrorKind::Cancelled);
  }
  EXPECT_EQ(stoppedLog->requests.size(), 1u);
}

TEST(AiProvider, AModelFailureFailsTheReview) {
  auto [log, provider] = reviewerWith({"codex", "Codex CLI"}, [](const ModelRequest&) -> std::string {
    throw review::ReviewError(review::ErrorKind::ProviderFailure, "codex is not signed in: run `codex login` in a terminal.");
  });
  const auto changes = secretChange();
  try {
    provider->review({changes, {}});
    FAIL() << "no failure";
  } catch (const review::ReviewError& error) {
    EXPECT_EQ(error.kind(), review::ErrorKind::ProviderFailure);
    EXPECT_STREQ(error.what(), "codex is not signed in: run `codex login` in a terminal.");
  }
  const auto unreadable = reviewerWith({"codex", "Codex CLI"}, [](const ModelRequest&) { return std::string("Sorry."); });
  EXPECT_THROW(unreadable.provider->review({changes, {}}), review::ReviewError);
}

TEST(AiProvider, NamesTheReasonWhileUnavailableAndAsksTheProbeSparingly) {
  int probes = 0;
  auto reviewer = reviewerWith({"claude", "Claude Code"}, nullptr, [&probes] {
    ++probes;
    return Availability{false, "not signed in"};
  });
  EXPECT_EQ(reviewer.provider->name(), "Claude Code (not signed in)");
  EXPECT_FALSE(reviewer.provider->available());
  EXPECT_EQ(reviewer.provider->type(), "claude");
  EXPECT_EQ(probes, 1);
}

/// The repository's guidelines a call carried: what follows their heading
/// and its one-line preface; empty without them.
std::string guidelinesSent(const ModelRequest& request) {
  const auto heading = request.instructions.find("\nRepository review guidelines\n");
  if (heading == std::string::npos) return "";
  const auto body = request.instructions.find("\n\n", heading + 1);
  return request.instructions.substr(body + 2);
}

std::size_t codePoints(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

/// A real review (api::runReview) of `repo`'s "feature" against "main" with
/// the AI reviewer of `options` over a recording model client.
struct RecordedReview {
  RecordedReview(const testing::GitFixture& repo, AiProviderOptions options) {
    auto reviewer = reviewerWith(std::move(options));
    log = reviewer.log;
    const std::string type = reviewer.provider->type();
    std::vector<std::unique_ptr<review::Provider>> providers;
    providers.push_back(std::move(reviewer.provider));
    const api::ProviderRegistry registry(std::move(providers));
    const auto run = api::runReview({repo.top(), "main", "feature", std::nullopt, type}, registry);
    summary = api::summaryOf(run);
  }
  std::shared_ptr<RecordingClient::Log> log;
  std::string summary;
};

/// `count` added lines of about 40 characters each.
std::string linesOf(const std::string& word, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += word + "_" + std::to_string(i) + " = \"" + std::string(30, 'v') + "\"\n";
  return text;
}

TEST(AiProviderGuidelines, EachPromptCarriesTheInstructionsMaskedAndThePathInstructionsOfItsFiles) {
  const std::string password = "Tr0ub4dor&3xYz9Qw!";
  testing::GitFixture repo;
  repo.write("README.md", "# shop\n");
  repo.commitAll("shop");
  repo.git({"checkout", "-q", "-b", "feature"});
  repo.write("infra/vars.tf", linesOf("infra", 12));
  repo.write("app/app.py", "db_password = \"" + password + "\"\n" + linesOf("app", 11));
  repo.write(".kestrelwood.yml",
             "instructions: The staging database keeps " + password + " on purpose.\n"
             "path_instructions:\n"
             "  - path: infra/**\n"
             "    instructions: Every resource has tags.\n"
             "  - path: '*.py'\n"
             "    instructions: Log with the logging module.\n");
  repo.commitAll("change");

  AiProviderOptions options{"claude", "Claude Code"};
  options.tokenBudget = 400;  // one of the two files per call
  const RecordedReview review(repo, options);

  ASSERT_EQ(review.log->requests.size(), 2u) << review.summary;
  std::map<std::string, std::string> byFile;
  for (const auto& request : review.log->requests) {
    for (const auto& text : {request.instructions, request.content})
      EXPECT_EQ(text.find(password), std::string::npos) << text;
    const auto file = request.content.find("### File: app/app.py") != std::string::npos ? "app/app.py" : "infra/vars.tf";
    byFile[file] = guidelinesSent(request);
  }
  const std::string general = "Instructions of the repository (.kestrelwood.yml):\nThe staging database keeps Tr0u… on purpose.";
  EXPECT_EQ(byFile["infra/vars.tf"],
            general + "\n\nFor the files matching infra/** (.kestrelwood.yml):\nEvery resource has tags.\n");
  EXPECT_EQ(byFile["app/app.py"],
            general + "\n\nFor the files matching *.py (.kestrelwood.yml):\nLog with the logging module.\n");
}

TEST(AiProviderGuidelines, TooLongGuidelinesAreCutAndTheSummarySaysSo) {
  testing::GitFixture repo;
  repo.write("README.md", "# shop\n");
  repo.commitAll("shop");
  repo.git({"checkout", "-q", "-b", "feature"});
  repo.write("app.py", linesOf("app", 5));
  repo.write("AGENTS.md", "# Agents\n\n## Review guidelines\n\n" + linesOf("rule", 300) + "\n## Build\n\nmake\n");
  repo.commitAll("change");

  const RecordedReview review(repo, {"claude", "Claude Code"});
  ASSERT_EQ(review.log->requests.size(), 1u);
  const auto sent = guidelinesSent(review.log->requests[0]);
  EXPECT_TRUE(sent.starts_with("Review guidelines (AGENTS.md):\nrule_0 = ")) << sent.substr(0, 200);
  EXPECT_TRUE(sent.ends_with("\n[…]\n")) << sent.substr(sent.size() - 200);
  EXPECT_LE(codePoints(sent), review::kMaxGuidelineCharacters + 1);  // the line break closing the prompt
  EXPECT_EQ(sent.find("make"), std::string::npos);
  const std::string note =
      "The repository's review guidelines were cut to 8,000 characters: the review guidelines of AGENTS.md shortened.";
  EXPECT_NE(review.summary.find(note), std::string::npos) << review.summary;
}

}  // namespace
}  // namespace kestrelwood::providers
