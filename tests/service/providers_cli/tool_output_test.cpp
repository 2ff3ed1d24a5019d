// What each tool printed, and how it ended, turned into an answer or the
// sentence the user reads: tables per tool, without processes. Also the
// shared message excerpt (no colour codes, no secrets, no quoted change,
// valid UTF-8) and the sign-in checks that read status output, settings
// and the environment.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "service/core/review_error.hpp"
#include "service/providers/cli/claude_tool.hpp"
#include "service/providers/cli/codex_tool.hpp"
#include "service/providers/cli/gemini_tool.hpp"
#include "service/providers/cli/tool_run.hpp"

using namespace kestrelwood;
using namespace kestrelwood::providers;

namespace {

struct Case {
  const char* what;
  int exitStatus;
  std::string output;
  std::string errors;
  std::string expected;  // "answer: <text>" or "failure: <sentence>"
  bool truncated = false;
  std::string change = {};
};

std::string outcome(const ToolReader& read, const Case& c) {
  ChildProcessResult run;
  run.exitStatus = c.exitStatus;
  run.standardOutput = c.output;
  run.standardError = c.errors;
  run.outputTruncated = c.truncated;
  try {
    return "answer: " + read(run, c.change);
  } catch (const review::ReviewError& error) {
    EXPECT_EQ(error.kind(), review::ErrorKind::ProviderFailure) << c.what;
    return std::string("failure: ") + error.what();
  }
}

void checkTable(const ToolReader& read, const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(outcome(read, c), c.expected) << c.what;
}

const std::string kChange = "### File: app.py\n@@ -0,0 +1,2 @@\n1 + password_hash = compute(user.secret_salt)\n";

TEST(ClaudeOutput, ReadsTheResultOrTheSentence) {
  const std::string signedOut =
      R"({"type":"result","subtype":"success","is_error":true,"result":"Not logged in · Please run /login"})";
  checkTable(
      readClaudeOutput,
      {
          {"answer", 0,
           R"({"type":"result","subtype":"success","is_error":false,"result":"ANSWER","num_turns":1})"
           "\n",
           "", "answer: ANSWER"},
          {"streamed events, then the result", 0,
           R"({"type":"system","subtype":"init","tools":[]})"
           "\n"
           R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"AN"}}})"
           "\n"
           R"({"type":"assistant","message":{"content":[{"type":"text","text":"ANSWER"}]}})"
           "\n"
           R"({"type":"result","subtype":"success","is_error":false,"result":"ANSWER"})"
           "\n",
           "", "answer: ANSWER"},
          {"streamed, refused key", 1,
           R"({"type":"system","subtype":"init"})"
           "\n"
           R"({"type":"result","is_error":true,"api_error_status":401,"result":"Failed to authenticate"})"
           "\n",
           "", "failure: claude's sign-in was refused (status 401): run `claude` once in a terminal to sign in again."},
          {"streamed and cut before the result", 0,
           R"({"type":"system","subtype":"init"})"
           "\n"
           R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"xxxx)",
           "", "failure: claude printed more than 4 MiB without an answer the service can read.", true},
          {"a warning line before the object", 0,
           "Warning: update available\n"
           R"({"type":"result","is_error":false,"result":"A"})",
           "", "answer: A"},
          {"every message as a list (--verbose)", 0,
           R"([{"type":"system","subtype":"init"},{"type":"result","is_error":false,"result":"LAST"}])", "",
           "answer: LAST"},
          {"not signed in", 1, signedOut, "", "failure: claude is not signed in: run `claude` once in a terminal."},
          {"key refused", 1,
           R"({"type":"result","is_error":true,"api_error_status":401,"result":"Invalid API key · Fix external API key"})",
           "", "failure: claude's sign-in was refused (status 401): run `claude` once in a terminal to sign in again."},
          {"error flag with status 0 and subtype success", 0,
           R"({"type":"result","subtype":"success","is_error":true,"result":"API Error: 500 {\"type\":\"api_error\"}\nretry later"})",
           "", R"(failure: claude failed: API Error: 500 {"type":"api_error"})"},
          {"status 1 with an answer-looking result", 1, R"({"type":"result","is_error":false,"result":"Overloaded"})",
           "", "failure: claude failed (exit status 1): Overloaded"},
          {"unknown option on standard error", 2, "", "\nerror: unknown option '--tools'\n(Did you mean --tool?)\n",
           "failure: claude failed (exit status 2): error: unknown option '--tools'"},
          {"failing without a word", 1, "", "", "failure: claude failed (exit status 1) and gave no reason."},
          {"nothing printed", 0, "", "", "failure: claude gave an empty answer."},
          {"empty result", 0, R"({"type":"result","is_error":false,"result":" \n"})", "",
           "failure: claude gave an empty answer."},
          {"result not text", 0, R"({"type":"result","is_error":false,"result":{"a":1}})", "",
           "failure: claude gave an empty answer."},
          {"not JSON", 0, "Thinking…\n<html>502</html>\n", "",
           "failure: claude printed output the service cannot read: check that claude is up to date."},
          {"JSON but not an object", 0, "42\n", "",
           "failure: claude printed output the service cannot read: check that claude is up to date."},
          {"cut at the output limit", 0, R"({"type":"result","is_error":false,"result":"xxxxxxxx)", "",
           "failure: claude printed more than 4 MiB without an answer the service can read.", true},
          {"an error that quotes the change", 1,
           R"({"is_error":true,"result":"Refusing: password_hash = compute(user.secret_salt) looks odd"})", "",
           "failure: claude failed (exit status 1): its message quotes the change under review and is not repeated "
           "here",
           false, kChange},
      });
}

TEST(GeminiOutput, ReadsTheResponseOrTheSentence) {
  const std::string errorOnStandardError =
      "Loaded cached credentials.\n{\n  \"session_id\": \"s1\",\n  \"error\": {\n    \"type\": \"Error\",\n"
      "    \"message\": \"[API Error: quota exceeded]\\nsee the console\",\n    \"code\": 429\n  }\n}\n";
  checkTable(
      readGeminiOutput,
      {
          {"answer", 0, "{\n  \"session_id\": \"s1\",\n  \"response\": \"ANSWER\",\n  \"stats\": {\"models\": {}}\n}\n",
           "", "answer: ANSWER"},
          {"streamed answer in pieces", 0,
           R"({"type":"init","session_id":"s1","model":"m"})"
           "\n"
           R"({"type":"message","role":"user","content":"the prompt"})"
           "\n"
           R"({"type":"message","role":"assistant","content":"ANS","delta":true})"
           "\n"
           R"({"type":"message","role":"assistant","content":"WER","delta":true})"
           "\n"
           R"({"type":"result","status":"success","stats":{}})"
           "\n",
           "", "answer: ANSWER"},
          {"streamed error result", 1,
           R"({"type":"init","session_id":"s1","model":"m"})"
           "\n"
           R"({"type":"result","status":"error","error":{"type":"Error","message":"[API Error: overloaded]"}})"
           "\n",
           "", "failure: gemini failed (exit status 1): [API Error: overloaded]"},
          {"streamed without an answer", 0,
           R"({"type":"init","session_id":"s1","model":"m"})"
           "\n"
           R"({"type":"result","status":"success","stats":{}})"
           "\n",
           "", "failure: gemini gave an empty answer."},
          {"not signed in (41)", 41, "",
           R"({"session_id":"s","error":{"type":"FatalAuthenticationError","message":"Please set an Auth method","code":41}})",
           "failure: gemini is not signed in: run `gemini` once in a terminal or set GEMINI_API_KEY."},
          {"an API 401 (145)", 145, "", "Request failed with status code 401\n",
           "failure: gemini's sign-in was refused (status 401): run `gemini` once in a terminal or check "
           "GEMINI_API_KEY."},
          {"a 401 named by the error code", 1, "",
           R"({"error":{"type":"Error","message":"Unauthorized","code":"401"}})",
           "failure: gemini's sign-in was refused (status 401): run `gemini` once in a terminal or check "
           "GEMINI_API_KEY."},
          {"error object after a notice", 1, "", errorOnStandardError,
           "failure: gemini failed (exit status 1): [API Error: quota exceeded]"},
          {"plain text error", 52, "", "Error in /root/.gemini/settings.json: Unexpected token\n",
           "failure: gemini failed (exit status 52): Error in /root/.gemini/settings.json: Unexpected token"},
          {"error object with status 0", 0, "",
           R"({"session_id":"s","error":{"type":"Error","message":"turn limit reached","code":53}})",
           "failure: gemini failed: turn limit reached"},
          {"error object on standard output", 0, R"({"session_id":"s","error":{"message":"tool failed"}})", "",
           "failure: gemini failed: tool failed"},
          {"failing without a word", 1, "", "", "failure: gemini failed (exit status 1) and gave no reason."},
          {"nothing printed", 0, "", "", "failure: gemini gave an empty answer."},
          {"no response", 0, R"({"session_id":"s","stats":{}})", "", "failure: gemini gave an empty answer."},
          {"not JSON", 0, "\xff\xfe garbage\n", "",
           "failure: gemini printed output the service cannot read: check that gemini is up to date."},
          {"cut at the output limit", 0, "{\n  \"response\": \"xxxx", "",
           "failure: gemini printed more than 4 MiB without an answer the service can read.", true},
      });
}

TEST(CodexOutput, ReadsTheLastAgentMessageOrTheSentence) {
  const auto events = [](std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\n";
    return text;
  };
  const char* started = R"({"type":"thread.started","thread_id":"t1"})";
  const char* turn = R"({"type":"turn.started"})";
  const char* done = R"({"type":"turn.completed","usage":{"input_tokens":10,"output_tokens":2}})";
  checkTable(
      readCodexOutput,
      {
          {"answer", 0,
           events({started, turn,
                   R"({"type":"item.completed","item":{"id":"i0","type":"reasoning","text":"thinking"}})",
                   R"({"type":"item.completed","item":{"id":"i1","type":"agent_message","text":"FIRST"}})",
                   R"({"type":"item.completed","item":{"id":"i2","type":"agent_message","text":"ANSWER"}})", done}),
           "", "answer: ANSWER"},
          {"stray lines among the events", 0,
           "Reading prompt from stdin...\n" +
               events({started, R"({"type":"item.completed","item":{"type":"agent_message","text":"A"}})", "not json {",
                       done}),
           "", "answer: A"},
          {"an error the turn recovered from", 0,
           events({started, turn, R"({"type":"error","message":"Reconnecting... 1/5"})",
                   R"({"type":"item.completed","item":{"type":"agent_message","text":"A"}})", done}),
           "", "answer: A"},
          {"failed turn", 1,
           events({started, turn, R"({"type":"error","message":"stream error"})",
                   R"({"type":"turn.failed","error":{"message":"unexpected status 500: upstream"}})"}),
           "", "failure: codex failed (exit status 1): unexpected status 500: upstream"},
          {"failed turn with status 0", 0,
           events({started, R"({"type":"item.completed","item":{"type":"agent_message","text":"partial"}})",
                   R"({"type":"turn.failed","error":{"message":"context window exceeded"}})"}),
           "", "failure: codex failed: context window exceeded"},
          {"an error nothing followed", 0,
           events({started, turn, R"({"type":"error","message":"stream disconnected"})"}), "",
           "failure: codex failed: stream disconnected"},
          {"not signed in", 1, "", "Error: Not logged in. Run `codex login` or set CODEX_API_KEY.\n",
           "failure: codex is not signed in: run `codex login` in a terminal."},
          {"key refused", 1, events({started}),
           "Reading prompt from stdin...\nError: unexpected status 401 Unauthorized: invalid api key\n",
           "failure: codex's sign-in was refused (status 401): run `codex login` in a terminal to sign in again."},
          {"unknown option", 2, "", "error: unexpected argument '--ephemeral' found\n\nUsage: codex exec [OPTIONS]\n",
           "failure: codex failed (exit status 2): error: unexpected argument '--ephemeral' found"},
          {"no agent message", 0, events({started, turn, done}), "", "failure: codex gave an empty answer."},
          {"nothing printed", 0, "", "", "failure: codex gave an empty answer."},
          {"not JSON", 0, "The answer is {probably} fine\n", "",
           "failure: codex printed output the service cannot read: check that codex is up to date."},
          {"cut at the output limit", 0, events({started, turn}) + R"({"type":"item.completed","item":{"text":"xxx)",
           "", "failure: codex printed more than 4 MiB without an answer the service can read.", true},
      });
}

TEST(MessageExcerpt, KeepsOneCleanShortLineWithoutSecretsOrTheChange) {
  std::string longLine;
  for (int i = 0; i < 300; ++i) longLine += "é";
  const std::string key = "AKIAIOSFODNN7EXAMPLE";

  EXPECT_EQ(messageExcerpt("\n  \n\x1b[31mError:\x1b[0m bad\tthing\r\nsecond line", ""), "Error: bad thing");
  EXPECT_EQ(messageExcerpt("\x1b]0;title\a\x01ok", ""), "ok");
  EXPECT_EQ(messageExcerpt("bad byte \xff here", ""), "bad byte \xEF\xBF\xBD here");
  EXPECT_EQ(messageExcerpt(" \n\t\n", ""), "");

  const std::string cut = messageExcerpt(longLine, "");
  EXPECT_LE(cut.size(), 200u + std::string("…").size());
  EXPECT_TRUE(cut.ends_with("é…")) << cut;  // cut between characters, never inside one

  const std::string masked = messageExcerpt("The key " + key + " was refused", "");
  EXPECT_EQ(masked.find(key), std::string::npos) << masked;
  EXPECT_NE(masked.find("was refused"), std::string::npos) << masked;

  EXPECT_EQ(messageExcerpt("near password_hash = compute(user.secret_salt)", kChange),
            "its message quotes the change under review and is not repeated here");
  EXPECT_EQ(messageExcerpt("Error: bad request on line 1", kChange), "Error: bad request on line 1");
}

TEST(FindJsonDocument, FindsTheDocumentAmongOtherText) {
  const std::map<std::string, std::string> cases = {
      {R"({"a":1})", R"({"a":1})"},
      {"note: x\n{\n  \"a\": [1, 2]\n}\ntrailing", R"({"a":[1,2]})"},
      {"{\"a\":1}\n{\"b\":2}\n", R"({"b":2})"},
      {"[1, {\"a\":1}]", R"([1,{"a":1}])"},
      {"use {x} here", ""},
      {"{", ""},
      {"", ""},
      {"\"just a string\"", ""},
  };
  for (const auto& [text, expected] : cases) {
    const auto found = findJsonDocument(text);
    EXPECT_EQ(found ? found->dump() : "", expected) << text;
  }
}

TEST(SignInChecks, ClaudeTrustsTheExitStatusAndAFalseLoggedIn) {
  const auto status = [](int exitStatus, std::string output) {
    ChildProcessResult run;
    run.exitStatus = exitStatus;
    run.standardOutput = std::move(output);
    return claudeSignedIn(run);
  };
  EXPECT_TRUE(status(0, R"({"loggedIn": true, "authMethod": "claude.ai"})"));
  EXPECT_TRUE(status(0, "Logged in\n"));
  EXPECT_FALSE(status(0, R"({"loggedIn": false})"));
  EXPECT_FALSE(status(1, R"({"loggedIn": false})"));
  EXPECT_FALSE(status(1, ""));
}

TEST(SignInChecks, GeminiTakesTheMethodOfItsSettingsThenOfTheEnvironment) {
  struct Case {
    std::optional<std::string> settings;
    std::map<std::string, std::string> variables;
    std::string method;
  };
  const Case cases[] = {
      {R"({"security":{"auth":{"selectedType":"oauth-personal"}}})", {{"GEMINI_API_KEY", "k"}}, "oauth-personal"},
      {"// written by gemini\n{\"security\": {\"auth\": {\"selectedType\": \"gemini-api-key\"}}}", {}, "gemini-api-key"},
      {R"({"selectedAuthType":"oauth-personal"})", {}, "oauth-personal"},
      {R"({"security":{"auth":{"selectedType":""}}})", {}, ""},
      {R"({"security":{"auth":"oauth-personal"}})", {}, ""},
      {"not json", {}, ""},
      {std::nullopt, {}, ""},
      {std::nullopt, {{"GOOGLE_GENAI_USE_GCA", "true"}, {"GEMINI_API_KEY", "k"}}, "oauth-personal"},
      {std::nullopt, {{"GOOGLE_GENAI_USE_GCA", "1"}}, ""},
      {std::nullopt, {{"GOOGLE_GENAI_USE_VERTEXAI", "true"}}, "vertex-ai"},
      {std::nullopt, {{"GOOGLE_GEMINI_BASE_URL", "http://127.0.0.1:9"}}, "gateway"},
      {std::nullopt, {{"GOOGLE_GEMINI_BASE_URL", "http://127.0.0.1:9"}, {"GEMINI_API_KEY", "k"}}, "gemini-api-key"},
      {R"({"theme":"dark"})", {{"GEMINI_API_KEY", "k-123"}}, "gemini-api-key"},
      {std::nullopt, {{"GEMINI_API_KEY", ""}}, ""},
      {std::nullopt, {{"GEMINI_CLI_USE_COMPUTE_ADC", "true"}}, "compute-default-credentials"},
  };
  for (const auto& c : cases) {
    const auto variable = [&](const char* name) -> const char* {
      const auto found = c.variables.find(name);
      return found == c.variables.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(geminiAuthMethod(c.settings, variable), c.method)
        << c.settings.value_or("(no file)") << " " << (c.variables.empty() ? "" : c.variables.begin()->first);
  }
}

}  // namespace
