// Hostile request texts at the bridge: every one is refused with one console
// error or one error answer, the key never shows, and the bridge goes on
// answering the next valid request.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "shell/core/bridge/bridge_request.hpp"
#include "shell/core/bridge/refusal_texts.hpp"
#include "tests/shell/bridge_fixture.hpp"
#include "tests/shell/run_node.hpp"

namespace kestrelwood {
namespace {

using nlohmann::json;
using testing::BridgeFixture;
using testing::kTestKey;

class HostileRequests : public BridgeFixture {
 protected:
  /// Sends `text` as posted by the page; returns the one script it caused.
  std::string outcomeOf(const std::string& text) {
    const size_t before = window.scripts().size();
    bridge->handleBridgeMessage(text, "kestrelwood://localhost/");
    const auto all = scripts(before + 1);
    EXPECT_EQ(all.size(), before + 1) << "exactly one outcome";
    return all.size() > before ? all[before] : std::string();
  }

  void expectConsoleError(const std::string& text) {
    const std::string script = outcomeOf(text);
    EXPECT_EQ(script.rfind("console.error(", 0), 0u) << script.substr(0, 200);
    EXPECT_EQ(script.find(kTestKey), std::string::npos) << "the key never reaches the console";
    EXPECT_EQ(script.find("_1111"), std::string::npos) << "no callback is called";
  }

  void expectStillAnswering() {
    EXPECT_EQ(answerTo(serviceRequest("App", {{"cmd", "getAppName"}})), success("Kestrelwood"));
  }

  /// A valid request's text with `raw` spliced in as the value of `field`.
  static std::string withRawField(const std::string& field, const std::string& raw) {
    std::string text = serviceRequest("App", {{"cmd", "getAppName"}}).dump();
    text.pop_back();  // the closing "}"
    return text + ",\"" + field + "\":" + raw + "}";
  }

  /// A request text with the key whose `callback` is `raw` JSON text.
  static std::string withCallback(const std::string& raw) {
    return std::string("{\"cmd\":\"kestrelwoodNative\",\"callback\":") + raw +
           ",\"error\":2222,\"module\":\"App\",\"message\":{\"cmd\":\"getAppName\"},\"__bridgeKey\":\"" + kTestKey +
           "\"}";
  }
};

TEST_F(HostileRequests, TextsThatAreNotRequestsGetOneConsoleErrorAndTheBridgeGoesOn) {
  const std::string valid = serviceRequest("App", {{"cmd", "getAppName"}}).dump();
  std::vector<std::pair<std::string, std::string>> cases = {
      {"callback true", withCallback("true")},
      {"callback null", withCallback("null")},
      {"callback 1e3", withCallback("1e3")},
      {"callback 1.0", withCallback("1.0")},
      {"callback -1", withCallback("-1")},
      {"callback 2^32", withCallback("4294967296")},
      {"callback 2^64", withCallback("18446744073709551616")},
      {"callback object", withCallback("{\"valueOf\":1}")},
      {"callback list", withCallback("[1]")},
      {"empty text", ""},
      {"white space", " \n\t "},
      {"a string", "\"kestrelwoodNative\""},
      {"a number", "42"},
      {"null", "null"},
      {"two objects", valid + valid},
      {"lone surrogate escape", withRawField("s", "\"\\ud800\"")},
      {"overlong UTF-8", withRawField("s", "\"\xC0\xAF\"")},
      {"encoded surrogate", withRawField("s", "\"\xED\xA0\x80\"")},
      {"nested objects 10^5 deep",
       [] {
         std::string text;
         for (int i = 0; i < 100000; ++i) text += "{\"a\":";
         return text + "1" + std::string(100000, '}');
       }()},
      {"257 levels inside the message", withRawField("deep", std::string(257, '[') + std::string(257, ']'))},
      {"unclosed brackets only", std::string(300000, '[')},
  };
  // Truncated: every 11th cut of a valid request.
  for (size_t cut = 0; cut < valid.size(); cut += 11) cases.emplace_back("cut at " + std::to_string(cut), valid.substr(0, cut));

  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    expectConsoleError(text);
    expectStillAnswering();
  }
  EXPECT_EQ(errors.str(), "") << "parse failures are reported in the page, not on standard error";
}

TEST_F(HostileRequests, NestingAndSizeLimitsCountOnlyWhatMatters) {
  // 256 levels are accepted, and brackets inside strings are text, not nesting.
  EXPECT_EQ(outcomeOf(withRawField("deep", std::string(255, '[') + std::string(255, ']'))), success("Kestrelwood"));
  EXPECT_EQ(outcomeOf(withRawField("s", "\"\\\"" + std::string(100000, '[') + "\\\\\"")), success("Kestrelwood"));
  // A string ending in an escaped backslash ends at the next quote: the
  // brackets after it are counted.
  expectConsoleError(withRawField("s", "\"\\\\\",\"deep\":" + std::string(257, '[') + std::string(257, ']')));
}

TEST_F(HostileRequests, TextsOverFourMebibytesAreRefusedWithoutBeingRead) {
  const std::string head = withRawField("pad", "\"");
  auto padded = [&](size_t total) { return head + std::string(total - head.size() - 2, 'x') + "\"}"; };

  const std::string atLimit = padded(kMaxBridgeRequestBytes);
  ASSERT_EQ(atLimit.size(), 4u * 1024 * 1024);
  EXPECT_EQ(outcomeOf(atLimit), success("Kestrelwood"));

  const std::string script = outcomeOf(padded(kMaxBridgeRequestBytes + 1));
  EXPECT_EQ(script.rfind("console.error(", 0), 0u);
  EXPECT_NE(script.find("larger than 4 MiB"), std::string::npos) << script;

  expectConsoleError(padded(40u * 1024 * 1024));
  expectStillAnswering();
}

TEST_F(HostileRequests, CallbackIdsAtTheEdgesOfTheirRangeAreAnsweredOnThemselves) {
  json request = serviceRequest("App", {{"cmd", "getAppName"}});
  request["callback"] = 4294967295u;
  request["error"] = 0;
  EXPECT_EQ(answerTo(request), answerScript(4294967295u, "Kestrelwood"));
  request["module"] = "Http";
  EXPECT_EQ(answerTo(request), answerScript(0, std::string(refusal::kUnknownModule)));
}

// Runs `script` in node with a global window whose "_<id>" records what it
// is called with; prints, as JSON, facts about the delivered value's payload.
json payloadFactsInNode(const std::string& script, std::uint32_t id) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kw_proto_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "answer.js", std::ios::binary) << script;
  std::ofstream(dir / "harness.js") << R"(
const vm = require('vm');
const fs = require('fs');
const calls = [];
const sandbox = { console: { warn() {}, error() {}, log() {} } };
sandbox.window = sandbox;
sandbox['_' + process.argv[2]] = (v) => calls.push(v);
vm.createContext(sandbox);
vm.runInContext(fs.readFileSync(process.argv[3], 'utf8'), sandbox);
const p = calls[0].payload;
process.stdout.write(JSON.stringify({
  calls: calls.length,
  ownKeys: Object.keys(p),
  plainPrototype: Object.getPrototypeOf(p) === vm.runInContext('Object.prototype', sandbox),
  own: p.hasOwnProperty('__proto__') ? JSON.parse(JSON.stringify(Object.getOwnPropertyDescriptor(p, '__proto__').value)) : null,
  inherited: p.polluted === undefined ? null : p.polluted,
}));
)";
  const testing::NodeRun run = testing::runNode((dir / "harness.js").string() + " " + std::to_string(id) + " " +
                                                (dir / "answer.js").string());
  EXPECT_EQ(run.status, 0) << "node rejected the script:\n" << script;
  fs::remove_all(dir);
  return json::parse(run.output, nullptr, false);
}

TEST_F(HostileRequests, ProtoKeysAreOrdinaryFieldsAndReachThePageAsOwnProperties) {
  // A key hidden under "__proto__" is no key.
  json hidden = serviceRequest("App", {{"cmd", "getAppName"}});
  hidden.erase("__bridgeKey");
  hidden["__proto__"] = {{"__bridgeKey", kTestKey}};
  send(hidden);
  platform.pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(window.scripts().empty());
  const std::string log = errors.str();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);

  // Nor is a module or a command.
  json noModule = serviceRequest("App", {{"cmd", "getAppName"}});
  noModule.erase("module");
  noModule["__proto__"] = {{"module", "App"}};
  EXPECT_EQ(answerTo(noModule), failure(refusal::kNotAServiceRequest));
  EXPECT_EQ(answerTo(serviceRequest("App", {{"__proto__", {{"cmd", "getAppName"}}}})),
            failure(refusal::kMalformedMessage));
  EXPECT_EQ(answerTo(serviceRequest("App", {{"cmd", "getAppName"}, {"__proto__", {{"cmd", "hide"}}}})),
            success("Kestrelwood"));

  // An event payload holding "__proto__" reaches the listener as that very
  // value: an own property, the object's prototype untouched.
  EXPECT_EQ(answerTo(serviceRequest("Event", {{"cmd", "listen"}, {"event", "x"}, {"handler", 77}})), success(1));
  send(serviceRequest("Event", {{"cmd", "emit"}, {"event", "x"},
                                {"payload", {{"__proto__", {{"polluted", true}}}, {"a", 1}}}}));
  const auto all = scripts(window.scripts().size() + 2);
  std::string delivery;
  for (const auto& script : all)
    if (script.find("\"_77\"") != std::string::npos) delivery = script;
  ASSERT_FALSE(delivery.empty());
  const json facts = payloadFactsInNode(delivery, 77);
  ASSERT_FALSE(facts.is_discarded());
  EXPECT_EQ(facts["calls"], 1);
  EXPECT_EQ(facts["ownKeys"], json::array({"__proto__", "a"}));
  EXPECT_EQ(facts["plainPrototype"], true);
  EXPECT_EQ(facts["own"], json({{"polluted", true}}));
  EXPECT_EQ(facts["inherited"], nullptr);
}

}  // namespace
}  // namespace kestrelwood
