// Each command-line tool driven end to end through its stand-in
// (tests/fixtures/model-tools) put first on PATH: whether it is available,
// what it is run with (the prompt on standard input only, the read-only
// options, an empty scratch folder), the answer it gives, every way it can
// fail as the sentence the user reads, and a hanging tool ended with its
// children at the deadline. Then the Claude reviewer as the service uses it.
#include "service/providers/cli/command_line_tools.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stop_token>
#include <sstream>
#include <thread>

#include "service/core/review_error.hpp"
#include "service/providers/cli/claude_tool.hpp"
#include "service/providers/cli/codex_tool.hpp"
#include "service/providers/cli/gemini_tool.hpp"
#include "service/providers/cli/tool_run.hpp"
#include "tests/service/change_builder.hpp"
#include "tests/service/scoped_environment.hpp"
#include "tests/shell/temp_dir.hpp"

using namespace kestrelwood;
using namespace kestrelwood::providers;
using namespace std::chrono_literals;
using kestrelwood::testing::ScopedEnvironment;
using kestrelwood::testing::TempDir;

namespace {

// The markers make any piece of the prompt easy to find: tests search the recorded arguments and
// the failure sentences for them, where neither may appear.
const std::string kInstructions = "INSTRUCTIONS-MARKER: review the change and answer in JSON.";
const std::string kContent = "### File: app.py\n@@ -0,0 +1,1 @@\n1 + CONTENT-MARKER = 1\n";

// A file that is missing or cannot be opened reads as an empty string. `ended` and `promptRuns`
// both rely on that instead of testing for the file first.
std::string readText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  // Blank lines inside the text are kept, which matters for recorded arguments: an empty argument,
  // such as the one after `--tools`, shows up as an empty line. A final newline adds no extra
  // entry.
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

bool holdsSequence(const std::vector<std::string>& argv, const std::vector<std::string>& sequence) {
  // The sequence must appear without gaps, so an option counts only when its value follows
  // directly. {"-s", "read-only"} is not found in an argument list where something stands between
  // the two.
  return std::search(argv.begin(), argv.end(), sequence.begin(), sequence.end()) != argv.end();
}

/// Whether `pid` has ended (gone, or a zombie), waiting up to `within`.
bool ended(pid_t pid, std::chrono::seconds within = 5s) {
  const auto until = std::chrono::steady_clock::now() + within;
  while (true) {
    const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return true;
    // The state letter follows the program name, which stands in parentheses and may itself hold
    // spaces or a closing one. Searching from the end finds the right one: in "123 (sh) Z 1" it is
    // at index 7 and the state at index 9.
    const auto close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') return true;
    // The time is checked after the process has been looked at, so even a zero `within` gets one
    // real look.
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(50ms);
  }
}

/// One run of a stand-in, as it recorded itself.
struct ToolRun {
  // Without the program's name: the first entry is the first argument, such as "exec" or "auth".
  std::vector<std::string> argv;
  std::string standardInput;
  std::vector<std::string> folder;  // the working folder, then the names in it
  std::vector<std::string> environment;  // NAME=value of the variables the stand-in records
  std::string settings;  // gemini: the settings file it read
  // Zero stands for no recorded child. Tests assert that it is above zero before they ask whether
  // that process has ended.
  pid_t childPid = 0;

  /// The value of `name` in the recorded environment, or nullopt.
  std::optional<std::string> variable(const std::string& name) const {
    for (const auto& line : environment) {
      // The "=" is part of the comparison, so a longer name with the same beginning does not
      // match. What follows the first "=" is returned whole: "A=b=c" gives "b=c" for "A".
      if (line.starts_with(name + "=")) return line.substr(name.size() + 1);
    }
    return std::nullopt;
  }
};

// What differs between the tools, as data, so that one test body can run for each of them. A new
// tool needs a row in `kTools`, and a branch in the test of the quiet settings, whose last branch
// takes whatever is neither claude nor gemini to be codex.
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

// GoogleTest prints a parameter through this operator, so a failing test names its tool instead of
// dumping bytes.
std::ostream& operator<<(std::ostream& out, const ToolCase& tool) { return out << tool.program; }

// In these rows gemini alone has a default model: with none chosen it must still be run with `-m
// gemini-2.5-pro`, whereas claude and codex must get no model option at all.
const ToolCase kTools[] = {
    {"claude",
     "Claude Code",
     makeClaudeClient,
     probeClaude,
     makeClaudeProvider,
     [](ServiceSettings& s, const std::string& m) { s.claude.model = m; },
     {{"-p"}, {"--output-format", "stream-json"}, {"--tools", ""}, {"--no-session-persistence"}},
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
     {{"-p"}, {"-o", "stream-json"}, {"--skip-trust"}},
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
                             "GOOGLE_GEMINI_BASE_URL", "GEMINI_CLI_TRUST_WORKSPACE", "GEMINI_CLI_HOME",
                             "GOOGLE_CLOUD_PROJECT", "GOOGLE_CLOUD_LOCATION", "GOOGLE_API_KEY", "CLOUD_SHELL",
                             "GEMINI_CLI_USE_COMPUTE_ADC", "CODEX_HOME", "CLAUDE_CONFIG_DIR",
                             "KESTRELWOOD_STANDIN_DELAY_MS"}) {
      environment_.unset(name);
    }
    const char* path = std::getenv("PATH");
    standInPath_ = std::string(KESTRELWOOD_MODEL_TOOLS) + ":" + (path ? path : "/usr/bin:/bin");
    environment_.set("PATH", standInPath_);
    // The tools' sign-in and settings files are looked for below HOME. With a temporary one, tests
    // neither read nor change those of the person running them.
    environment_.set("HOME", home_.path().string());
    environment_.set("KESTRELWOOD_STANDIN_RECORD", records_.path().string());
    // Gemini has no sign-in state of its own: its settings file says how,
    // and the API-key method needs its key.
    home_.file(".gemini/settings.json", R"({"security": {"auth": {"selectedType": "gemini-api-key"}}})");
    environment_.set("GEMINI_API_KEY", "test-key");
  }

  const ToolCase& tool() const { return GetParam(); }
  void mode(const std::string& name) { environment_.set("KESTRELWOOD_STANDIN_MODE", name); }
  void signOut() {
    mode("signed-out");
    std::filesystem::remove(home_.path() / ".gemini/settings.json");
    environment_.unset("GEMINI_API_KEY");
  }
  void withoutTools() { environment_.set("PATH", emptyFolder_.path().string()); }
  void withTools() { environment_.set("PATH", standInPath_); }

  static ModelRequest request(std::chrono::seconds limit = 60s) {
    // The deadline is a fixed point in time, counted from this call and not from the run. Build
    // the request right before it is used; one kept for later has already spent part of its limit.
    return {kInstructions, kContent, Clock::now() + limit, 8192};
  }

  /// The sentence `complete` failed with, or "(answered)".
  std::string failureOf(ModelClient& client, const ModelRequest& request) {
    // Just a `ReviewError` is turned into its sentence. Any other exception leaves this function
    // and fails the test, so a tool failure cannot slip through as the wrong type.
    try {
      client.complete(request);
      return "(answered)";
    } catch (const review::ReviewError& error) {
      // Checked here for each caller. A cancelled call ends with another kind, which is why the
      // cancellation test catches its error itself.
      EXPECT_EQ(error.kind(), review::ErrorKind::ProviderFailure);
      return error.what();
    }
  }

  /// The prompt runs recorded so far (the sign-in checks left out).
  std::vector<ToolRun> promptRuns() const {
    std::vector<ToolRun> runs;
    // The entries come in no particular order, so tests first assert that there is exactly one run
    // before they use `runs[0]`.
    for (const auto& entry : std::filesystem::directory_iterator(records_.path())) {
      ToolRun run;
      run.argv = linesOf(readText(entry.path() / "argv"));
      run.environment = linesOf(readText(entry.path() / "env"));
      run.settings = readText(entry.path() / "settings");
      // Sign-in checks, such as `codex login status`, record themselves in the same place and are
      // told apart by their first argument. Without this the counts of prompt runs would include
      // them.
      if (!run.argv.empty() && (run.argv[0] == "auth" || run.argv[0] == "login")) continue;
      run.standardInput = readText(entry.path() / "stdin");
      run.folder = linesOf(readText(entry.path() / "cwd"));
      const std::string child = readText(entry.path() / "child-pid");
      if (!child.empty()) run.childPid = std::stoi(child);
      runs.push_back(std::move(run));
    }
    return runs;
  }
  // Empties the record between two calls in one test, so the next count starts from zero again.
  void forgetRuns() const {
    for (const auto& entry : std::filesystem::directory_iterator(records_.path())) std::filesystem::remove_all(entry);
  }

  ScopedEnvironment environment_;
  TempDir home_, records_, emptyFolder_, answers_;
  std::string standInPath_;
};

TEST_P(CommandLineTool, IsAvailableOnlyWhenInstalledAndSignedIn) {
  EXPECT_EQ(tool().probe().available, true);
  // Default settings are enough here: the sign-in comes from the environment and the home folder,
  // not from `ServiceSettings`.
  const auto provider = tool().makeProvider(ServiceSettings{});
  EXPECT_EQ(provider->type(), tool().program);
  EXPECT_EQ(provider->name(), tool().displayName);
  EXPECT_TRUE(provider->available());

  signOut();
  const auto signedOut = tool().probe();
  EXPECT_FALSE(signedOut.available);
  EXPECT_EQ(signedOut.reason, "not signed in");
  // The name is taken from a newly made provider and carries the probe's reason in brackets, for
  // example "Codex CLI (not signed in)".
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

  // The findings are not interpreted at this level: `complete` must give back the text of the
  // answer, character for character, out of the tool's own stream.
  EXPECT_EQ(client->complete(request()), answer);
  auto runs = promptRuns();
  ASSERT_EQ(runs.size(), 1u);
  const ToolRun& run = runs[0];
  // The exact input: instructions, one blank line, then the content. Comparing the whole string
  // also shows that nothing else was added.
  EXPECT_EQ(run.standardInput, kInstructions + "\n\n" + kContent);
  for (const auto& argument : run.argv) {
    // Searching inside each argument, instead of comparing whole ones, also finds a prompt that
    // was joined to an option.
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
  // The recorded folder has just one line, its own path, since a file in it would have added
  // another. What remains to check is which folder it was.
  EXPECT_NE(run.folder[0], std::filesystem::current_path().string());
  EXPECT_NE(run.folder[0].find("kestrelwood-" + tool().program), std::string::npos) << run.folder[0];
  // `complete` has returned, so the clean-up must be done by now and not be left for when the
  // client is destroyed.
  EXPECT_FALSE(std::filesystem::exists(run.folder[0]));

  forgetRuns();
  EXPECT_EQ(defaultClient->complete(request()), answer);
  // The assignment replaces the vector's elements, so `run` from above must not be used any more.
  // From here on the checks go through `runs[0]`.
  runs = promptRuns();
  ASSERT_EQ(runs.size(), 1u);
  // The option must be absent for a tool without a default model and appear exactly once for
  // gemini, so a default added twice would be noticed.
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
    // The sentence is shown to the user, and no part of the prompt may be quoted in it, whatever
    // the tool printed.
    EXPECT_EQ(failure.find("MARKER"), std::string::npos) << standInMode;
  }

  withoutTools();
  // The last row left the tool signed out as well, so this also fixes which reason wins: a tool
  // that is not there is reported as not installed.
  EXPECT_EQ(failureOf(*client, request()), p + " is not installed: it is not on the review service's PATH.");
}

TEST_P(CommandLineTool, EndsAHangingToolAndItsChildrenAtTheDeadline) {
  mode("hang");
  const auto client = tool().makeClient(ServiceSettings{});
  const auto started = std::chrono::steady_clock::now();
  // The sentence names the limit the request was given, here the 2 seconds passed to `request`.
  EXPECT_EQ(failureOf(*client, request(2s)), tool().program + " did not answer within 2 seconds.");
  // A generous bound: it leaves time for ending the process group on a busy machine, yet a run
  // that waited for the hanging tool would exceed it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);

  const auto runs = promptRuns();
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_GT(runs[0].childPid, 0) << "the stand-in started no child";
  EXPECT_TRUE(ended(runs[0].childPid));
  EXPECT_FALSE(std::filesystem::exists(runs[0].folder.at(0)));
}

TEST_P(CommandLineTool, RunsInAScratchFolderWithItsQuietSettingsAndLeavesNothingBehind) {
  // Read before the run, so that the gemini branch can show that the user's file was left
  // unchanged.
  const std::string userSettings = readText(home_.path() / ".gemini/settings.json");
  const auto client = tool().makeClient(ServiceSettings{});
  EXPECT_EQ(client->complete(request()), R"({"summary":"No problems found.","findings":[]})");
  const auto runs = promptRuns();
  ASSERT_EQ(runs.size(), 1u);
  const ToolRun& run = runs[0];
  // The tool's working folder lies one level below the scratch folder, which also holds "tmp" and,
  // for gemini and codex, "home". Only the working folder has to be empty, so the other two sit
  // beside it and not in it.
  const std::filesystem::path scratch = std::filesystem::path(run.folder.at(0)).parent_path();
  EXPECT_EQ(run.variable("TMPDIR"), (scratch / "tmp").string());
  // Checks the whole scratch folder, not just the working folder, since copied settings or sign-in
  // files may lie in its "home".
  EXPECT_FALSE(std::filesystem::exists(scratch));

  const std::string& p = tool().program;
  if (p == "claude") {
    EXPECT_EQ(run.variable("CLAUDE_CODE_MAX_RETRIES"), "2");
    EXPECT_EQ(run.variable("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"), "1");
    // The project folder claude made for the scratch working folder is gone.
    EXPECT_TRUE(std::filesystem::is_empty(home_.path() / ".claude/projects"));
  } else if (p == "gemini") {
    EXPECT_EQ(run.variable("GEMINI_CLI_HOME"), (scratch / "home").string());
    EXPECT_EQ(run.variable("GEMINI_TELEMETRY_ENABLED"), "false");
    const auto settings = nlohmann::json::parse(run.settings);
    // This value comes from the user's own file and the ones below do not, so the private settings
    // must keep the chosen sign-in method while adding the quiet options.
    EXPECT_EQ(settings["security"]["auth"]["selectedType"], "gemini-api-key");
    EXPECT_EQ(settings["privacy"]["usageStatisticsEnabled"], false);
    EXPECT_EQ(settings["telemetry"]["enabled"], false);
    EXPECT_EQ(settings["general"]["enableAutoUpdate"], false);
    EXPECT_EQ(settings["general"]["maxAttempts"], 2);
    // The user's own folder is as it was.
    EXPECT_EQ(readText(home_.path() / ".gemini/settings.json"), userSettings);
    // Counts the entries of the user's folder: one means that settings.json is still alone there
    // and the tool wrote nothing beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home_.path() / ".gemini"), {}), 1);
  } else {
    EXPECT_EQ(run.variable("CODEX_HOME"), (scratch / "home/.codex").string());
    for (const std::string setting : {"check_for_update_on_startup=false", "analytics.enabled=false",
                                      "feedback.enabled=false", "features.plugins=false"}) {
      // Each setting needs its own `-c` directly before it, which is why the pair is searched for
      // and not the setting alone.
      EXPECT_TRUE(holdsSequence(run.argv, {"-c", setting})) << setting;
    }
    EXPECT_FALSE(std::filesystem::exists(home_.path() / ".codex"));
  }
}

TEST_P(CommandLineTool, ACancelledReviewEndsTheToolAndItsChildrenWithinASecond) {
  mode("hang");
  const auto client = tool().makeClient(ServiceSettings{});
  std::stop_source stop;
  // The deadline is far beyond the time allowed below, so a quick end can only come from the stop.
  auto call = request(60s);
  call.stop = stop.get_token();
  std::chrono::steady_clock::time_point stoppedAt;
  std::thread canceller([&] {
    // Once the stand-in has started its child.
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    // If no child shows up within 20 seconds, the stop is requested all the same. The call then
    // still ends, and the assertion on `childPid` reports what was missing.
    while (std::chrono::steady_clock::now() < giveUp) {
      const auto runs = promptRuns();
      if (!runs.empty() && runs[0].childPid > 0) break;
      std::this_thread::sleep_for(20ms);
    }
    stoppedAt = std::chrono::steady_clock::now();
    stop.request_stop();
  });
  try {
    client->complete(call);
    // Without this line a call that answered would leave the `try` block quietly, and neither
    // check on the error would run.
    ADD_FAILURE() << "a cancelled call answered";
  } catch (const review::ReviewError& error) {
    EXPECT_EQ(error.kind(), review::ErrorKind::Cancelled);
    EXPECT_STREQ(error.what(), "The review was cancelled.");
  }
  const auto took = std::chrono::steady_clock::now() - stoppedAt;
  canceller.join();
  EXPECT_LT(took, 1500ms);

  const auto runs = promptRuns();
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_GT(runs[0].childPid, 0) << "the stand-in started no child";
  EXPECT_TRUE(ended(runs[0].childPid, 1s));
  EXPECT_FALSE(std::filesystem::exists(runs[0].folder.at(0)));
}

TEST_P(CommandLineTool, ReportsWhatTheToolIsDoingFromItsStreamWhileItRuns) {
  const std::string answer = R"({"summary":"Streamed, slowly, by the stand-in.","findings":[]})";
  environment_.set("KESTRELWOOD_STANDIN_ANSWER", answers_.file("answer.json", answer));
  environment_.set("KESTRELWOOD_STANDIN_DELAY_MS", "2500");
  const auto client = tool().makeClient(ServiceSettings{});
  std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> heard;
  auto call = request();
  // Each detail is stored with the moment it was heard, since the last check is about when the
  // details came and not just which.
  call.activity = [&](const std::string& detail) { heard.emplace_back(detail, std::chrono::steady_clock::now()); };
  EXPECT_EQ(client->complete(call), answer);
  const auto end = std::chrono::steady_clock::now();

  std::vector<std::string> details;
  for (const auto& [detail, at] : heard) details.push_back(detail);
  ASSERT_GE(details.size(), 3u) << ::testing::PrintToString(details);
  EXPECT_EQ(details.front(), "Starting " + tool().program);
  // The expected count is `answer.size()`, which counts bytes. It equals the number of characters
  // because this answer is plain ASCII; keep it so, or work out the expected number differently.
  EXPECT_EQ(details.back(), "Writing the answer, " + std::to_string(answer.size()) + " characters");
  // No "Thinking" is required from gemini, so for that tool the test asks just for the first and
  // last details and the timing.
  if (tool().program != "gemini") {
    EXPECT_NE(std::find(details.begin(), details.end(), "Thinking"), details.end()) << ::testing::PrintToString(details);
  }
  // Heard while the tool worked, not all at its end.
  EXPECT_GT(end - heard[1].second, 1s) << details[1];
}

// The program name becomes the end of the test's name, as in
// `Tools/CommandLineTool.EndsAHangingToolAndItsChildrenAtTheDeadline/codex`, so one tool can be
// picked with a filter.
INSTANTIATE_TEST_SUITE_P(Tools, CommandLineTool, ::testing::ValuesIn(kTools),
                         [](const auto& info) { return info.param.program; });

using GeminiTool = CommandLineTool;
using CodexTool = CommandLineTool;

// `GeminiTool` is the same fixture under another name. Tests written with `TEST_F` have no
// parameter, so `tool()`, which calls `GetParam`, must not be used in them; they name the gemini
// functions directly.
TEST_F(GeminiTool, IsAvailableExactlyWhenTheToolAcceptsItsSignIn) {
  // Each set-up: the settings file (none when empty), the variables set,
  // and whether gemini will run. The stand-in refuses as the real tool
  // does; the probe must agree with it.
  struct Case {
    std::string name, settings;
    std::vector<std::pair<std::string, std::string>> variables;
    bool runs;
  };
  const std::string apiKeyMethod = R"({"security": {"auth": {"selectedType": "gemini-api-key"}}})";
  const Case cases[] = {
      {"API-key method with its key", apiKeyMethod, {{"GEMINI_API_KEY", "k"}}, true},
      {"API-key method without a key", apiKeyMethod, {}, false},
      {"API-key method, settings with comments", "// mine\n" + apiKeyMethod, {{"GEMINI_API_KEY", "k"}}, true},
      {"a base URL alone", "", {{"GOOGLE_GEMINI_BASE_URL", "http://127.0.0.1:9/"}}, false},
      {"a base URL and a key", "", {{"GOOGLE_GEMINI_BASE_URL", "http://127.0.0.1:9/"}, {"GEMINI_API_KEY", "k"}}, true},
      {"a key alone", "", {{"GEMINI_API_KEY", "k"}}, true},
      {"the gateway method selected", R"({"security": {"auth": {"selectedType": "gateway"}}})",
       {{"GEMINI_API_KEY", "k"}}, false},
      {"Vertex AI without a project", "", {{"GOOGLE_GENAI_USE_VERTEXAI", "true"}}, false},
      {"Vertex AI with project and location", "",
       {{"GOOGLE_GENAI_USE_VERTEXAI", "true"}, {"GOOGLE_CLOUD_PROJECT", "p"}, {"GOOGLE_CLOUD_LOCATION", "l"}}, true},
      {"nothing at all", "", {}, false},
  };
  const auto client = makeGeminiClient(ServiceSettings{});
  for (const auto& c : cases) {
    ScopedEnvironment scoped;
    // Covers each variable the rows can set, among them the key from `SetUp`, so a row starts with
    // just what it lists. A row that uses a further variable needs it added here.
    for (const char* name : {"GEMINI_API_KEY", "GOOGLE_GEMINI_BASE_URL", "GOOGLE_GENAI_USE_VERTEXAI",
                             "GOOGLE_CLOUD_PROJECT", "GOOGLE_CLOUD_LOCATION"}) {
      scoped.unset(name);
    }
    for (const auto& [name, value] : c.variables) scoped.set(name, value);
    // An empty `settings` means that there is no file, which is not the same as an empty file, so
    // the one from the row before has to go.
    std::filesystem::remove(home_.path() / ".gemini/settings.json");
    if (!c.settings.empty()) home_.file(".gemini/settings.json", c.settings);

    const auto probe = probeGemini();
    EXPECT_EQ(probe.available, c.runs) << c.name;
    if (!c.runs) {
      EXPECT_EQ(probe.reason, "not signed in") << c.name;
    }
    const std::string failure = failureOf(*client, request());
    // The probe and a real call are held against the same expectation. A probe that is too hopeful
    // offers a tool that then fails, and one that is too strict hides a tool that works.
    EXPECT_EQ(failure == "(answered)", c.runs) << c.name << ": " << failure;
    if (!c.runs) {
      EXPECT_EQ(failure, "gemini is not signed in: run `gemini` once in a terminal or set GEMINI_API_KEY.") << c.name;
    }
  }

  // Settings found through GEMINI_CLI_HOME, as the tool finds them.
  TempDir elsewhere;
  // These settings select the API-key method, so this part also needs the GEMINI_API_KEY from
  // `SetUp` to be in place again after the loop.
  elsewhere.file(".gemini/settings.json", apiKeyMethod);
  // With no file left in the home folder, the settings can only be found through the variable.
  std::filesystem::remove(home_.path() / ".gemini/settings.json");
  environment_.set("GEMINI_CLI_HOME", elsewhere.path().string());
  EXPECT_TRUE(probeGemini().available);
  EXPECT_EQ(failureOf(*client, request()), "(answered)");
}

TEST(GeminiSignIn, AGoogleSignInCountsOnlyWhenItIsCached) {
  // The lookups are passed in as functions, so these checks need neither real variables nor a
  // settings file.
  const auto none = [](const char*) -> const char* { return nullptr; };
  const auto gca = [](const char* name) -> const char* {
    return std::string_view(name) == "GOOGLE_GENAI_USE_GCA" ? "true" : nullptr;
  };
  EXPECT_EQ(geminiAuthMethod(std::nullopt, gca), "oauth-personal");
  // The method is also understood from a top-level `selectedAuthType`, without any variable being
  // set.
  EXPECT_EQ(geminiAuthMethod(R"({"selectedAuthType": "oauth-personal"})", none), "oauth-personal");
  EXPECT_TRUE(geminiSignedIn("oauth-personal", none, true));
  // The last argument says whether a cached Google sign-in exists. It decides for
  // "oauth-personal", while compute credentials count without it and an empty method does not
  // count even with it.
  EXPECT_FALSE(geminiSignedIn("oauth-personal", none, false));
  EXPECT_TRUE(geminiSignedIn("compute-default-credentials", none, false));
  EXPECT_FALSE(geminiSignedIn("", none, true));
}

TEST_F(CodexTool, ABaseUrlOfItsOwnCountsAsSignedIn) {
  // `codex login status` says "Not logged in", yet exec runs against the
  // configured server: the probe reads the setting, and only a real one.
  struct Case {
    std::string settings;
    bool runs;
  };
  // The key counts at the top level, indented or in single quotes as well. It does not count in a
  // comment, inside a `[profiles.x]` table or as the beginning of a longer name, so a plain search
  // for the text would get the last three rows wrong.
  const Case cases[] = {
      {"openai_base_url = \"http://127.0.0.1:9/v1\"\n", true},
      {"model = \"m\"\n  openai_base_url='http://127.0.0.1:9/v1'\n[profiles.x]\nmodel = \"n\"\n", true},
      {"# openai_base_url = \"http://127.0.0.1:9/v1\"\n", false},
      {"[profiles.x]\nopenai_base_url = \"http://127.0.0.1:9/v1\"\n", false},
      {"openai_base_url_extra = \"x\"\n", false},
  };
  // Takes every other sign-in away first, so the settings file alone decides the result of each
  // row.
  signOut();
  const auto client = makeCodexClient(ServiceSettings{});
  for (const auto& c : cases) {
    home_.file(".codex/config.toml", c.settings);
    EXPECT_EQ(probeCodex().available, c.runs) << c.settings;
    EXPECT_EQ(failureOf(*client, request()) == "(answered)", c.runs) << c.settings;
  }
  // $CODEX_HOME is where codex looks first.
  TempDir codexHome;
  // The home folder still holds the last row's file, which does not count, so a success from here
  // on must come from this folder.
  codexHome.file("config.toml", cases[0].settings);
  environment_.set("CODEX_HOME", codexHome.path().string());
  EXPECT_TRUE(probeCodex().available);
  EXPECT_EQ(failureOf(*client, request()), "(answered)");
}

TEST(LentSignIn, ARefreshedSignInIsCarriedBackUnlessTheOriginalChanged) {
  TempDir user, scratch;
  const std::string original = user.file("auth.json", "old token");
  const std::string copy = (scratch / "auth.json");
  // Refreshed by the tool: carried back.
  auto afterRun = lendSignInFile(original, copy);
  // The result is a function to call after the run. It is empty when nothing was lent, hence the
  // test for truth before it is used.
  ASSERT_TRUE(afterRun);
  EXPECT_EQ(readText(copy), "old token");
  // The temporary stream is closed at the end of the statement, so the new text is in the file
  // before `afterRun` compares it.
  std::ofstream(copy, std::ios::trunc) << "new token";
  afterRun();
  EXPECT_EQ(readText(original), "new token");
  // The user signed in again meanwhile: theirs stays.
  afterRun = lendSignInFile(original, copy);
  std::ofstream(copy, std::ios::trunc) << "tool's token";
  // Now both files differ from what was lent, "new token". The change to the original decides:
  // carrying the copy back would undo the user's own sign-in.
  std::ofstream(original, std::ios::trunc) << "user's token";
  afterRun();
  EXPECT_EQ(readText(original), "user's token");
  // No sign-in: nothing lent, nothing to do.
  EXPECT_FALSE(lendSignInFile(user / "missing.json", scratch / "missing.json"));
  EXPECT_FALSE(std::filesystem::exists(scratch / "missing.json"));
}

TEST_F(CodexTool, ARefusedKeyEndsTheRunAtOnceInsteadOfRetrying) {
  // A refusal has its own sentence: the tool has a sign-in but the server rejects it, which
  // differs from not being signed in at all.
  mode("refused");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(failureOf(*makeCodexClient(ServiceSettings{}), request()),
            "codex's sign-in was refused (status 401): run `codex login` in a terminal to sign in again.");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);  // the stand-in would retry for a minute
}

TEST_F(CodexTool, AnApiKeyInTheEnvironmentCountsAsSignedIn) {
  // `codex login status` does not look at CODEX_API_KEY, but exec uses it.
  signOut();
  // Set after `signOut`, so the key is the one thing that can make the probe succeed. The call
  // below then shows that the tool really accepts it.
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

  // The raw string needs its own delimiter because the answer contains `)"`, after
  // `eval(password)`, which would end a plain one early.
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
  // An assertion and not an expectation, because the next lines read through `fix`.
  ASSERT_TRUE(finding.fix);
  EXPECT_EQ(finding.fix->startLine, 3);
  // The answer's improved_lines become the replacement, and the fix starts at the same line as the
  // finding.
  EXPECT_EQ(finding.fix->replacementLines, std::vector<std::string>{"print(password)"});
  // The summary is not a finding, so it is passed on as a note with the tool's display name in
  // front.
  EXPECT_NE(std::find(result.notes.begin(), result.notes.end(), "Claude Code: One risky call."), result.notes.end());

  // What claude was shown: the change, on standard input.
  const auto runs = promptRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NE(runs[0].standardInput.find("eval(password)"), std::string::npos);
  EXPECT_NE(runs[0].standardInput.find("app.py"), std::string::npos);

  signOut();
  try {
    // A failed tool must surface as an error. A review without findings would read as if the
    // change had no problems.
    makeClaudeProvider(ServiceSettings{})->review({changes, {}});
    ADD_FAILURE() << "a signed-out claude reviewed";
  } catch (const review::ReviewError& error) {
    EXPECT_EQ(error.kind(), review::ErrorKind::ProviderFailure);
    EXPECT_STREQ(error.what(), "claude is not signed in: run `claude` once in a terminal.");
  }
}

}  // namespace
