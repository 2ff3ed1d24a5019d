// Each command-line tool driven end to end through its stand-in
// (tests/fixtures/model-tools) put first on PATH: whether it is available,
// what it is run with (the prompt on standard input only, the read-only
// options, an empty scratch folder), the answer it gives, every way it can
// fail as the sentence the user reads, and a hanging tool ended with its
// children at the deadline. Then the Claude reviewer as the service uses it.
#include "service/providers/cli/command_line_tools.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "service/core/review_error.hpp"
#include "service/providers/cli/claude_tool.hpp"
#include "service/providers/cli/codex_tool.hpp"
#include "service/providers/cli/gemini_tool.hpp"
#include "tests/service/change_builder.hpp"
#include "tests/service/scoped_environment.hpp"
#include "tests/shell/temp_dir.hpp"

using namespace kestrelwood;
using namespace kestrelwood::providers;
using namespace std::chrono_literals;
using kestrelwood::testing::ScopedEnvironment;
using kestrelwood::testing::TempDir;

namespace {

const std::string kInstructions = "INSTRUCTIONS-MARKER: review the change and answer in JSON.";
const std::string kContent = "### File: app.py\n@@ -0,0 +1,1 @@\n1 + CONTENT-MARKER = 1\n";

std::string readText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

bool holdsSequence(const std::vector<std::string>& argv, const std::vector<std::string>& sequence) {
  return std::search(argv.begin(), argv.end(), sequence.begin(), sequence.end()) != argv.end();
}

/// Whether `pid` has ended (gone, or a zombie), waiting up to `within`.
bool ended(pid_t pid, std::chrono::seconds within = 5s) {
  const auto until = std::chrono::steady_clock::now() + within;
  while (true) {
    const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return true;
    const auto close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(50ms);
  }
}

/// One run of a stand-in, as it recorded itself.
struct ToolRun {
  std::vector<std::string> argv;
  std::string standardInput;
  std::vector<std::string> folder;  // the working folder, then the names in it
  pid_t childPid = 0;
};

struct ToolCase {
  std::string program;
  std::string displayName;
  std::function<std::unique_ptr<ModelClient>(const ServiceSettings&)> makeClient;
  std::function<Availability()> probe;
  std::function<std::unique_ptr<review::Provider>(const ServiceSettings&)> makeProvider;
  std::function<void(ServiceSettings&, const std::string&)> setModel;
  std::vector<std::vector<std::string>> readOnlyArguments;  // each must appear, in this order
  std::vector<std::string> forbiddenArguments;              // none may appear
  std::vector<std::string> defaultModelArguments;           // with no model set; empty: no model option
  std::string modelOption;
  std::string notSignedIn;
  std::string errorSentence;
};

std::ostream& operator<<(std::ostream& out, const ToolCase& tool) { return out << tool.program; }

const ToolCase kTools[] = {
    {"claude",
     "Claude Code",
     makeClaudeClient,
     probeClaude,
     makeClaudeProvider,
     [](ServiceSettings& s, const std::string& m) { s.claude.model = m; },
     {{"-p"}, {"--output-format", "json"}, {"--tools", ""}, {"--no-session-persistence"}},
     {"--permission-mode", "--dangerously-skip-permissions", "--allowedTools"},
     {},
     "--model",
     "claude is not signed in: run `claude` once in a terminal.",
     R"(claude failed (exit status 1): API Error: 529 {"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"},
    {"gemini",
     "Gemini CLI",
     makeGeminiClient,
     probeGemini,
     makeGeminiProvider,
     [](ServiceSettings& s, const std::string& m) { s.gemini.model = m; },
     {{"-p"}, {"-o", "json"}, {"--skip-trust"}},
     {"-y", "--yolo", "--approval-mode"},
     {"-m", "gemini-2.5-pro"},
     "-m",
     "gemini is not signed in: run `gemini` once in a terminal or set GEMINI_API_KEY.",
     "gemini failed (exit status 1): [API Error: got status: 500 Internal Server Error]"},
    {"codex",
     "Codex CLI",
     makeCodexClient,
     probeCodex,
     makeCodexProvider,
     [](ServiceSettings& s, const std::string& m) { s.codex.model = m; },
     {{"exec", "--json"}, {"-s", "read-only"}, {"--ephemeral"}, {"--skip-git-repo-check"}},
     {"--full-auto", "--dangerously-bypass-approvals-and-sandbox", "workspace-write", "danger-full-access"},
     {},
     "-m",
     "codex is not signed in: run `codex login` in a terminal.",
     "codex failed (exit status 1): unexpected status 500 Internal Server Error: upstream failure"},
};

class CommandLineTool : public ::testing::TestWithParam<ToolCase> {
 protected:
  void SetUp() override {
    for (const char* name : {"KESTRELWOOD_STANDIN_MODE", "KESTRELWOOD_STANDIN_ANSWER", "KESTRELWOOD_STANDIN_EXIT",
                             "KESTRELWOOD_STANDIN_MESSAGE", "KESTRELWOOD_STANDIN_HUGE_BYTES", "CODEX_API_KEY",
                             "GEMINI_API_KEY", "GOOGLE_GENAI_USE_GCA", "GOOGLE_GENAI_USE_VERTEXAI",
                             "GOOGLE_GEMINI_BASE_URL", "GEMINI_CLI_TRUST_WORKSPACE"}) {
      environment_.unset(name);
    }
    const char* path = std::getenv("PATH");
    standInPath_ = std::string(KESTRELWOOD_MODEL_TOOLS) + ":" + (path ? path : "/usr/bin:/bin");
    environment_.set("PATH", standInPath_);
    environment_.set("HOME", home_.path().string());
    environment_.set("KESTRELWOOD_STANDIN_RECORD", records_.path().string());
    // Gemini has no sign-in state of its own: its settings file says how.
    home_.file(".gemini/settings.json", R"({"security": {"auth": {"selectedType": "gemini-api-key"}}})");
  }

  const ToolCase& tool() const { return GetParam(); }
  void mode(const std::string& name) { environment_.set("KESTRELWOOD_STANDIN_MODE", name); }
  void signOut() {
    mode("signed-out");
    std::filesystem::remove(home_.path() / ".gemini/settings.json");
  }
  void withoutTools() { environment_.set("PATH", emptyFolder_.path().string()); }
  void withTools() { environment_.set("PATH", standInPath_); }

  static ModelRequest request(std::chrono::seconds limit = 60s) {
    return {kInstructions, kContent, Clock::now() + limit, 8192};
  }

  /// The sentence `complete` failed with, or "(answered)".
  std::string failureOf(ModelClient& client, const ModelRequest& request) {
    try {
      client.complete(request);
      return "(answered)";
    } catch (const review::ReviewError& error) {
      EXPECT_EQ(error.kind(), review::ErrorKind::ProviderFailure);
      return error.what();
    }
  }

  /// The prompt runs recorded so far (the sign-in checks left out).
  std::vector<ToolRun> promptRuns() const {
    std::vector<ToolRun> runs;
    for (const auto& entry : std::filesystem::directory_iterator(records_.path())) {
      ToolRun run;
      run.argv = linesOf(readText(entry.path() / "argv"));
      if (!run.argv.empty() && (run.argv[0] == "auth" || run.argv[0] == "login")) continue;
      run.standardInput = readText(entry.path() / "stdin");
      run.folder = linesOf(readText(entry.path() / "cwd"));
      const std::string child = readText(entry.path() / "child-pid");
      if (!child.empty()) run.childPid = std::stoi(child);
      runs.push_back(std::move(run));
    }
    return runs;
  }
  void forgetRuns() const {
    for (const auto& entry : std::filesystem::directory_iterator(records_.path())) std::filesystem::remove_all(entry);
  }

  ScopedEnvironment environment_;
  TempDir home_, records_, emptyFolder_, answers_;
  std::string standInPath_;
};

TEST_P(CommandLineTool, IsAvailableOnlyWhenInstalledAndSignedIn) {
  EXPECT_EQ(tool().probe().available, true);
  const auto provider = tool().makeProvider(ServiceSettings{});
  EXPECT_EQ(provider->type(), tool().program);
  EXPECT_EQ(provider->name(), tool().displayName);
  EXPECT_TRUE(provider->available());

  signOut();
  const auto signedOut = tool().probe();
  EXPECT_FALSE(signedOut.available);
  EXPECT_EQ(signedOut.reason, "not signed in");
  EXPECT_EQ(tool().makeProvider(ServiceSettings{})->name(), tool().displayName + " (not signed in)");

  // Looked up at each probe: the PATH of this moment counts.
  withoutTools();
  const auto missing = tool().probe();
  EXPECT_FALSE(missing.available);
  EXPECT_EQ(missing.reason, "not installed");
  // The sign-in checks spend no request.
  EXPECT_TRUE(promptRuns().empty());
}

TEST_P(CommandLineTool, SendsThePromptOnStandardInputFromAnEmptyScratchFolder) {
  const std::string answer = R"({"summary":"From the stand-in.","findings":[]})";
  const std::string answerFile = answers_.file("answer.json", answer);
  environment_.set("KESTRELWOOD_STANDIN_ANSWER", answerFile);

  ServiceSettings chosenModel;
  tool().setModel(chosenModel, "test-model-1");
  // Made while the tool is not on PATH: it is looked up at each call.
  withoutTools();
  const auto client = tool().makeClient(chosenModel);
  const auto defaultClient = tool().makeClient(ServiceSettings{});
  withTools();

  EXPECT_EQ(client->complete(request()), answer);
  auto runs = promptRuns();
  ASSERT_EQ(runs.size(), 1u);
  const ToolRun& run = runs[0];
  EXPECT_EQ(run.standardInput, kInstructions + "\n\n" + kContent);
  for (const auto& argument : run.argv) {
    EXPECT_EQ(argument.find("INSTRUCTIONS-MARKER"), std::string::npos) << argument;
    EXPECT_EQ(argument.find("CONTENT-MARKER"), std::string::npos) << argument;
  }
  for (const auto& sequence : tool().readOnlyArguments) {
    EXPECT_TRUE(holdsSequence(run.argv, sequence)) << sequence.front();
  }
  for (const auto& forbidden : tool().forbiddenArguments) {
    EXPECT_EQ(std::count(run.argv.begin(), run.argv.end(), forbidden), 0) << forbidden;
  }
  EXPECT_TRUE(holdsSequence(run.argv, {tool().modelOption, "test-model-1"}));
  if (tool().program == "codex") {
    EXPECT_EQ(run.argv.back(), "-");  // the whole prompt from standard input
  }

  // The working folder was fresh and empty, not the service's, and is gone.
  ASSERT_EQ(run.folder.size(), 1u) << "the scratch folder held files";
  EXPECT_NE(run.folder[0], std::filesystem::current_path().string());
  EXPECT_NE(run.folder[0].find("kestrelwood-" + tool().program), std::string::npos) << run.folder[0];
  EXPECT_FALSE(std::filesystem::exists(run.folder[0]));

  forgetRuns();
  EXPECT_EQ(defaultClient->complete(request()), answer);
  runs = promptRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(std::count(runs[0].argv.begin(), runs[0].argv.end(), tool().modelOption),
            tool().defaultModelArguments.empty() ? 0 : 1);
  if (!tool().defaultModelArguments.empty()) {
    EXPECT_TRUE(holdsSequence(runs[0].argv, tool().defaultModelArguments));
  }
}

TEST_P(CommandLineTool, TurnsEveryFailureIntoASentenceNamingTheTool) {
  const std::string& p = tool().program;
  const std::pair<std::string, std::string> cases[] = {
      {"error", tool().errorSentence},
      {"empty", p + " gave an empty answer."},
      {"garbage", p + " printed output the service cannot read: check that " + p + " is up to date."},
      {"huge", p + " printed more than 4 MiB without an answer the service can read."},
      {"killed", p + " was ended by signal SIGKILL before it answered."},
      {"signed-out", tool().notSignedIn},  // last: it also removes gemini's settings
  };
  const auto client = tool().makeClient(ServiceSettings{});
  for (const auto& [standInMode, sentence] : cases) {
    if (standInMode == "signed-out")
      signOut();
    else
      mode(standInMode);
    const std::string failure = failureOf(*client, request());
    EXPECT_EQ(failure, sentence) << standInMode;
    EXPECT_EQ(failure.find("MARKER"), std::string::npos) << standInMode;
  }

  withoutTools();
  EXPECT_EQ(failureOf(*client, request()), p + " is not installed: it is not on the review service's PATH.");
}

TEST_P(CommandLineTool, EndsAHangingToolAndItsChildrenAtTheDeadline) {
  mode("hang");
  const auto client = tool().makeClient(ServiceSettings{});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(failureOf(*client, request(2s)), tool().program + " did not answer within 2 seconds.");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);

  const auto runs = promptRuns();
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_GT(runs[0].childPid, 0) << "the stand-in started no child";
  EXPECT_TRUE(ended(runs[0].childPid));
  EXPECT_FALSE(std::filesystem::exists(runs[0].folder.at(0)));
}

INSTANTIATE_TEST_SUITE_P(Tools, CommandLineTool, ::testing::ValuesIn(kTools),
                         [](const auto& info) { return info.param.program; });

using GeminiTool = CommandLineTool;
using CodexTool = CommandLineTool;

TEST_F(GeminiTool, SignsInThroughItsSettingsOrTheEnvironment) {
  const auto client = makeGeminiClient(ServiceSettings{});
  std::filesystem::remove(home_.path() / ".gemini/settings.json");
  EXPECT_EQ(probeGemini().reason, "not signed in");
  // Signed out, the tool itself refuses with status 41.
  EXPECT_EQ(failureOf(*client, request()),
            "gemini is not signed in: run `gemini` once in a terminal or set GEMINI_API_KEY.");

  environment_.set("GEMINI_API_KEY", "test-key");
  EXPECT_TRUE(probeGemini().available);
  EXPECT_EQ(client->complete(request()), R"({"summary":"No problems found.","findings":[]})");
}

TEST_F(CodexTool, AnApiKeyInTheEnvironmentCountsAsSignedIn) {
  // `codex login status` does not look at CODEX_API_KEY, but exec uses it.
  signOut();
  environment_.set("CODEX_API_KEY", "test-key");
  EXPECT_TRUE(probeCodex().available);
  EXPECT_EQ(makeCodexClient(ServiceSettings{})->complete(request()),
            R"({"summary":"No problems found.","findings":[]})");
}

using ClaudeReviewer = CommandLineTool;

TEST_F(ClaudeReviewer, ReviewsAChangeIntoTheFindingsClaudeNamed) {
  const auto file = kestrelwood::testing::fileChangeOf(
      "app.py", {{false, "import sys"}, {true, "password = sys.argv[1]"}, {true, "eval(password)"}});
  repository::ChangeSet changes;
  changes.workTree = home_.path().string();
  changes.files.push_back(file);

  const std::string answer = R"json({"summary": "One risky call.", "findings": [{
      "file": "app.py", "start_line": 3, "end_line": 3, "severity": "high", "category": "security",
      "title": "eval of a command-line argument",
      "explanation": "Anything passed on the command line runs as Python.",
      "existing_lines": ["eval(password)"], "improved_lines": ["print(password)"]}]})json";
  environment_.set("KESTRELWOOD_STANDIN_ANSWER", answers_.file("answer.json", answer));

  const auto provider = makeClaudeProvider(ServiceSettings{});
  const auto result = provider->review({changes, {}});
  ASSERT_EQ(result.findings.size(), 1u);
  const auto& finding = result.findings[0];
  EXPECT_EQ(finding.file, "app.py");
  EXPECT_EQ(finding.line, 3);
  EXPECT_EQ(finding.severity, review::Severity::High);
  EXPECT_EQ(finding.title, "eval of a command-line argument");
  EXPECT_TRUE(finding.ruleId.starts_with("claude")) << finding.ruleId;
  ASSERT_TRUE(finding.fix);
  EXPECT_EQ(finding.fix->startLine, 3);
  EXPECT_EQ(finding.fix->replacementLines, std::vector<std::string>{"print(password)"});
  EXPECT_NE(std::find(result.notes.begin(), result.notes.end(), "Claude Code: One risky call."), result.notes.end());

  // What claude was shown: the change, on standard input.
  const auto runs = promptRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NE(runs[0].standardInput.find("eval(password)"), std::string::npos);
  EXPECT_NE(runs[0].standardInput.find("app.py"), std::string::npos);

  signOut();
  try {
    makeClaudeProvider(ServiceSettings{})->review({changes, {}});
    ADD_FAILURE() << "a signed-out claude reviewed";
  } catch (const review::ReviewError& error) {
    EXPECT_EQ(error.kind(), review::ErrorKind::ProviderFailure);
    EXPECT_STREQ(error.what(), "claude is not signed in: run `claude` once in a terminal.");
  }
}

}  // namespace
