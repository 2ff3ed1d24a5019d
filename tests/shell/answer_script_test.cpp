// Answer scripts run in a real JavaScript engine (node): whatever the value,
// the script is valid, calls exactly the one callback and delivers exactly
// the value.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "shell/core/bridge/answer_script.hpp"
#include "tests/shell/run_node.hpp"

namespace kestrelwood {
namespace {

namespace fs = std::filesystem;

// Runs `script` in node with a global `window` that holds one callback
// "_<id>" (unless `defineCallback` is false); prints what was delivered and
// every console warning, as JSON.
nlohmann::json runInNode(const std::string& script, std::uint32_t id, bool defineCallback) {
  // The process id keeps test processes running at the same time apart. Calls within one process
  // share the directory, one after the other.
  const fs::path dir = fs::temp_directory_path() / ("kw_answer_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path scriptFile = dir / "answer.js";
  const fs::path harness = dir / "harness.js";
  // Binary mode keeps the script's bytes as they are. The unnamed stream closes at the end of the
  // statement, so the file is complete before node starts.
  std::ofstream(scriptFile, std::ios::binary) << script;
  // Making window the sandbox itself means that a property set on window is a global, and "keys"
  // would list it. The script is the fourth argv entry, after the id and the define word, in the
  // order the command below passes them.
  std::ofstream(harness) << R"(
const vm = require('vm');
const fs = require('fs');
const calls = [];
const warnings = [];
const sandbox = { console: { warn: (...a) => warnings.push(a.join(' ')), error: () => {}, log: () => {} } };
sandbox.window = sandbox;
if (process.argv[3] === 'define') sandbox['_' + process.argv[2]] = (v) => calls.push(v);
vm.createContext(sandbox);
vm.runInContext(fs.readFileSync(process.argv[4], 'utf8'), sandbox);
process.stdout.write(JSON.stringify({ calls, warnings, keys: Object.keys(sandbox).sort() }));
)";
  const testing::NodeRun run = testing::runNode(harness.string() + " " + std::to_string(id) +
                                                (defineCallback ? " define " : " none ") + scriptFile.string());
  // EXPECT rather than ASSERT: the function returns a value, and the directory must still be
  // removed.
  EXPECT_EQ(run.status, 0) << "node rejected the script:\n" << script;
  fs::remove_all(dir);
  // With exceptions off, output that is not JSON gives a discarded value, which callers check
  // before indexing.
  return nlohmann::json::parse(run.output, nullptr, false);
}

TEST(AnswerScript, DeliversExactlyTheValueWhateverItHolds) {
  // The two sides differ only for invalid UTF-8: \xff, \xfe and \xC0 each become one U+FFFD. The
  // NUL case passes its length, 8, because the literal would otherwise end at the NUL.
  const std::vector<std::pair<nlohmann::json, nlohmann::json>> cases = {
      // value, what the page must receive
      {"plain", "plain"},
      {"quote \" and 'single' and `back` ${x}", "quote \" and 'single' and `back` ${x}"},
      {"back\\slash \\\" \\u0041", "back\\slash \\\" \\u0041"},
      {"line\u2028sep\u2029para", "line\u2028sep\u2029para"},
      {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
      {"</script><script>alert(1)</script><!-- -->", "</script><script>alert(1)</script><!-- -->"},
      {"\"); window.hacked = 1; (\"", "\"); window.hacked = 1; (\""},
      {"bad \xff\xfe utf8 \xC0", "bad \xEF\xBF\xBD\xEF\xBF\xBD utf8 \xEF\xBF\xBD"},
      {nullptr, nullptr},
      {true, true},
      {4294967295u, 4294967295u},
      {nlohmann::json::array({"/home/u/repo", "/tmp/a b"}), nlohmann::json::array({"/home/u/repo", "/tmp/a b"})},
      {{{"</script>", {1, "\u2028"}}}, {{"</script>", {1, "\u2028"}}}},
  };
  for (const auto& [value, expected] : cases) {
    // The expected value is dumped, not the input, because dump() throws on invalid UTF-8.
    SCOPED_TRACE(expected.dump());
    const std::string script = answerScript(42, value);
    // "</" and "<!--" have meaning to an HTML parser inside a script element, and raw U+2028 and
    // U+2029 end a line in older JavaScript engines.
    EXPECT_EQ(script.find("</"), std::string::npos);
    EXPECT_EQ(script.find("<!--"), std::string::npos);
    EXPECT_EQ(script.find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_EQ(script.find("\xE2\x80\xA9"), std::string::npos);
    const auto result = runInNode(script, 42, true);
    ASSERT_FALSE(result.is_discarded());
    ASSERT_EQ(result["calls"].size(), 1u);
    EXPECT_EQ(result["calls"][0], expected);
    EXPECT_TRUE(result["warnings"].empty());
    // The harness sorts the names, and "_" comes before lowercase letters.
    EXPECT_EQ(result["keys"], nlohmann::json::array({"_42", "console", "window"})) << "no global was added";
  }
}

TEST(AnswerScript, WarnsNamingTheIdWhenTheCallbackIsGone) {
  // runInNode also expects exit status 0, so a missing callback has to lead to a warning and not
  // to an exception.
  const auto result = runInNode(answerScript(7, "late"), 7, false);
  ASSERT_FALSE(result.is_discarded());
  EXPECT_TRUE(result["calls"].empty());
  ASSERT_EQ(result["warnings"].size(), 1u);
  EXPECT_NE(result["warnings"][0].get<std::string>().find("_7"), std::string::npos);
}

TEST(AnswerScript, ConsoleErrorScriptIsOneSafeCall) {
  const std::string script = consoleErrorScript("bad </script> \xff");
  // rfind with position 0 matches only at the start of the text.
  EXPECT_EQ(script.rfind("console.error(", 0), 0u);
  EXPECT_EQ(script.find("</"), std::string::npos);
}

}  // namespace
}  // namespace kestrelwood
