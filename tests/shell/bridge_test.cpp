// The bridge's gatekeeping: parse, key, origin, module routing, exactly one
// answer, the start-up script and shutting down with a command in flight.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <unistd.h>

#include "shell/core/bridge/bridge_key.hpp"
#include "shell/core/bridge/refusal_texts.hpp"
#include "shell/core/config/startup_error.hpp"
#include "tests/shell/bridge_fixture.hpp"
#include "tests/shell/run_node.hpp"

namespace kestrelwood {
namespace {

using testing::BridgeFixture;
using testing::kErrorId;
using testing::kSuccessId;
using testing::kTestKey;
using nlohmann::json;

// Posts requests to the bridge and judges it by two records: the scripts that reach the window and
// the lines that reach the error stream. Counts taken around a post reveal a missing answer as
// well as a second one. An unreadable text ends as a console error in the page, a wrong key as one
// line in the error stream, and a foreign address or refused command as a script on the request's
// error id. The tests at the end need no window: they fill the start-up script with a key and
// check how keys are made and compared.
class BridgeGate : public BridgeFixture {};

TEST_F(BridgeGate, TextThatIsNotARequestBecomesOneConsoleErrorAndNoCallback) {
  // The right key goes into the object texts, so that each is refused for the fault noted beside
  // it and not for its key.
  const std::string key = std::string("\"__bridgeKey\":\"") + kTestKey + "\"";
  // 4294967296 is 2 to the 32nd, one more than an unsigned 32-bit id can hold. The last text is
  // balanced, well-formed JSON; a reader that recursed once per level would risk running out of
  // stack on it.
  const std::vector<std::string> texts = {
      "not json",
      "[1,2,3]",
      "{\"cmd\":\"kestrelwoodNative\",\"callback\":1," + key + "}",                    // no error id
      "{\"cmd\":\"kestrelwoodNative\",\"callback\":-1,\"error\":2," + key + "}",       // negative
      "{\"cmd\":\"kestrelwoodNative\",\"callback\":4294967296,\"error\":2," + key + "}",  // above 32 bits
      "{\"cmd\":\"kestrelwoodNative\",\"callback\":1.5,\"error\":2," + key + "}",      // not an integer
      "{\"cmd\":\"kestrelwoodNative\",\"callback\":\"1\",\"error\":2," + key + "}",    // a string
      "{\"cmd\":5,\"callback\":1,\"error\":2," + key + "}",                            // cmd not a string
      "{\"cmd\":\"x\",\"callback\":1,\"error\":2," + key + ",\"s\":\"\xff\"}",         // invalid UTF-8
      std::string(100000, '[') + std::string(100000, ']'),                             // nested too deeply
  };
  // Scripts pile up over the loop, so after text i there must be i + 1 of them and the newest
  // stands at index i.
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    // Raw text goes straight to the bridge, because send() takes a JSON value and most of these
    // texts cannot be written as one.
    bridge->handleBridgeMessage(texts[i], "kestrelwood://localhost/");
    const auto all = scripts(i + 1);
    ASSERT_EQ(all.size(), i + 1);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(all[i].rfind("console.error(", 0), 0u) << all[i];
    EXPECT_EQ(all[i].find(kTestKey), std::string::npos) << "the key never reaches the console";
  }
  // Unlike a wrong key, a text that cannot be read leaves no line in the error stream.
  EXPECT_EQ(errors.str(), "");
}

TEST_F(BridgeGate, RequestsWithoutTheRightKeyAreDroppedWithOneLineThatNeverShowsAKey) {
  json missing = serviceRequest("App", {{"cmd", "getAppName"}});
  missing.erase("__bridgeKey");
  json wrong = serviceRequest("App", {{"cmd", "getAppName"}});
  wrong["__bridgeKey"] = "ffeeddccbbaa99887766554433221100";
  json prefix = serviceRequest("App", {{"cmd", "getAppName"}});
  // The first 31 characters of the right key: a comparison that stopped at the shorter text would
  // accept them.
  prefix["__bridgeKey"] = std::string(kTestKey).substr(0, 31);
  json notString = serviceRequest("App", {{"cmd", "getAppName"}});
  notString["__bridgeKey"] = 12345;
  json empty = serviceRequest("App", {{"cmd", "getAppName"}});
  empty["__bridgeKey"] = "";

  int sent = 0;
  // The log is never cleared, so after n requests it must hold exactly n lines. A request that
  // logged twice or not at all fails at its own step.
  for (const json& request : {missing, wrong, prefix, notString, empty}) {
    send(request);
    ++sent;
    const std::string log = errors.str();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), sent);
  }
  // A script may arrive after the request was handled, so the main thread gets time to deliver one
  // before its absence counts.
  platform.pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(window.scripts().empty()) << "no answer, no console line";
  const std::string log = errors.str();
  // The log may show neither the right key nor what was sent in its place, be it a full key, a
  // prefix or a number.
  EXPECT_EQ(log.find(kTestKey), std::string::npos);
  EXPECT_EQ(log.find("ffeeddccbbaa99887766554433221100"), std::string::npos);
  EXPECT_EQ(log.find(std::string(kTestKey).substr(0, 31)), std::string::npos);
  EXPECT_EQ(log.find("12345"), std::string::npos);
}

TEST_F(BridgeGate, TheLoadReportIsAcceptedOnlyWithTheKeyAndNeverAnswered) {
  // Both ids are 0 and the report carries a url in place of a module and a message; with the right
  // key it passes without a script or a log line.
  json report = {{"cmd", "__documentLoaded"}, {"callback", 0}, {"error", 0},
                 {"url", "kestrelwood://localhost/"}, {"__bridgeKey", kTestKey}};
  send(report);
  platform.pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(window.scripts().empty());
  EXPECT_EQ(errors.str(), "");

  // The same report without its key is treated like the keyless requests above: one log line and
  // no script.
  report.erase("__bridgeKey");
  send(report);
  platform.pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(window.scripts().empty());
  const std::string log = errors.str();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

TEST_F(BridgeGate, OnlyDocumentsUnderThePageOriginMayUseTheBridge) {
  // Several of these begin with the page's own origin and go on with ".evil", "x" or ":8080", so a
  // bare prefix comparison would let them in. The upper-case form is refused too.
  for (const char* url : {"https://example.com/", "kestrelwood://localhost.evil/", "kestrelwood://localhostx/",
                          "kestrelwood://localhost:8080/", "kestrelwood://other/", "file:///index.html", "",
                          "KESTRELWOOD://LOCALHOST/", "http://localhost:5173/"}) {
    SCOPED_TRACE(url);
    const size_t before = window.scripts().size();
    send(serviceRequest("App", {{"cmd", "getAppName"}}), url);
    const auto all = scripts(before + 1);
    ASSERT_EQ(all.size(), before + 1);
    // The request carries the right key, so the refusal is an answer the page can read instead of
    // a line in the log.
    EXPECT_EQ(all.back(), failure(refusal::kForeignOrigin));
  }
  // After the origin the address may end, or go on with "/", "?" or "#".
  for (const char* url : {"kestrelwood://localhost", "kestrelwood://localhost/", "kestrelwood://localhost?x=1",
                          "kestrelwood://localhost#top", "kestrelwood://localhost/assets/x.html"}) {
    SCOPED_TRACE(url);
    const size_t before = window.scripts().size();
    send(serviceRequest("App", {{"cmd", "getAppName"}}), url);
    const auto all = scripts(before + 1);
    ASSERT_EQ(all.size(), before + 1);
    EXPECT_EQ(all.back(), success("Kestrelwood"));
  }
}

TEST_F(BridgeGate, RefusalsGoToTheErrorIdWithTheirText) {
  struct Case {
    json request;
    std::string text;
  };
  // Each of these three starts as a valid request and has one field removed or changed, so the
  // expected text belongs to that field alone.
  json noModule = serviceRequest("App", {{"cmd", "getAppName"}});
  noModule.erase("module");
  json otherWord = serviceRequest("App", {{"cmd", "getAppName"}});
  otherWord["cmd"] = "plugin:run";
  json noMessage = serviceRequest("App", {});
  noMessage.erase("message");

  // The rows follow the order of the checks from outside to inside: the module name, where
  // "dialog" in lower case is as unknown as the number 3, then the command, then the shape of the
  // message and its options. For example, App with "hide" is a refused command, while Dialog with
  // the command 7 is a malformed message.
  const std::vector<Case> cases = {
      {serviceRequest("Http", {{"cmd", "fetch"}}), std::string(refusal::kUnknownModule)},
      {serviceRequest("dialog", {{"cmd", "openDialog"}}), std::string(refusal::kUnknownModule)},
      {[] { json r = serviceRequest("App", {{"cmd", "getAppName"}}); r["module"] = 3; return r; }(),
       std::string(refusal::kUnknownModule)},
      {serviceRequest("Shell", {{"cmd", "execute"}, {"program", "sh"}}), std::string(refusal::kRefusedCommand)},
      {serviceRequest("Shell", {{"cmd", "spawn"}, {"program", "sh"}}), std::string(refusal::kRefusedCommand)},
      {serviceRequest("Shell", {{"cmd", "open"}, {"path", "https://example.com"}, {"with", "firefox"}}),
       std::string(refusal::kRefusedCommand)},
      {serviceRequest("App", {{"cmd", "hide"}}), std::string(refusal::kRefusedCommand)},
      {serviceRequest("App", {{"cmd", "show"}}), std::string(refusal::kRefusedCommand)},
      {serviceRequest("Window", {{"cmd", "setTitle"}, {"title", "x"}}), std::string(refusal::kRefusedCommand)},
      {serviceRequest("Window", {{"cmd", "create"}}), std::string(refusal::kRefusedCommand)},
      {serviceRequest("Window", {{"cmd", "startDragging"}}), std::string(refusal::kRefusedCommand)},
      {serviceRequest("Notification", {{"cmd", "notification"}, {"title", "x"}}),
       std::string(refusal::kRefusedCommand)},
      {serviceRequest("Dialog", "openDialog"), std::string(refusal::kMalformedMessage)},
      {serviceRequest("Dialog", {{"options", json::object()}}), std::string(refusal::kMalformedMessage)},
      {serviceRequest("Dialog", {{"cmd", 7}}), std::string(refusal::kMalformedMessage)},
      {noMessage, std::string(refusal::kMalformedMessage)},
      {serviceRequest("Dialog", {{"cmd", "openDialog"}, {"options", {{"directory", "yes"}}}}),
       "Invalid openDialog options: `directory` must be a boolean."},
      {serviceRequest("Dialog", {{"cmd", "messageDialog"}}),
       "Invalid messageDialog message: `message` must be a string."},
      {noModule, std::string(refusal::kNotAServiceRequest)},
      {otherWord, std::string(refusal::kNotAServiceRequest)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.dump());
    EXPECT_EQ(answerTo(c.request), failure(c.text));
  }
  // A refusal must come before any effect: no dialog was shown and no link was opened.
  EXPECT_TRUE(platform.messageDialogs.empty());
  EXPECT_TRUE(platform.openDialogs.empty());
  EXPECT_TRUE(platform.openedUris.empty());
}

TEST_F(BridgeGate, ManyOutstandingRequestsAreEachAnsweredOnceOnTheirOwnId) {
  constexpr int kRequests = 20;
  for (std::uint32_t i = 0; i < kRequests; ++i) {
    // Neighbouring requests ask for different values, so answers swapped between them show.
    // Request 3 expects the name on id 103, request 4 the version on id 104.
    json request = serviceRequest("App", {{"cmd", i % 2 ? "getAppName" : "getAppVersion"}});
    request["callback"] = 100 + i;
    request["error"] = 500 + i;
    send(request);
  }
  auto all = scripts(kRequests);
  // Once the expected number of scripts is in, the extra wait lets a duplicate answer turn up and
  // break the count below.
  platform.pumpFor(std::chrono::milliseconds(100));
  all = window.scripts();
  ASSERT_EQ(all.size(), static_cast<size_t>(kRequests));
  // Answers may come in another order than the requests, so both lists are sorted before they are
  // compared.
  std::sort(all.begin(), all.end());
  std::vector<std::string> expected;
  for (std::uint32_t i = 0; i < kRequests; ++i)
    expected.push_back(answerScript(100 + i, i % 2 ? "Kestrelwood" : "0.1.0"));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all, expected);
}

TEST_F(BridgeGate, ClosingWithADialogOpenEndsWithoutAnAnswerOrAHang) {
  send(serviceRequest("Dialog", {{"cmd", "messageDialog"}, {"message", "hello"}}));
  // The main thread never runs the dialog: the worker is still waiting.
  bridge.reset();
  // Runs what is still queued for the main thread after the bridge is gone; none of it may show
  // the dialog or answer the page.
  platform.pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(platform.messageDialogs.empty());
  EXPECT_TRUE(window.scripts().empty());
}

TEST(StartupScript, CarriesTheKeyAsAJsonStringAndStaysValidScript) {
  const BridgeKey key = BridgeKey::fromText(kTestKey);
  const std::string script = fillStartupScript(embeddedStartupScriptTemplate(), key);
  EXPECT_EQ(script.find("__KESTRELWOOD_BRIDGE_KEY__"), std::string::npos);
  EXPECT_NE(script.find(std::string("var KEY = \"") + kTestKey + "\";"), std::string::npos);
  EXPECT_NE(script.find("'__kestrelwoodPost'"), std::string::npos);
  EXPECT_NE(script.find("'kestrelwoodNative'"), std::string::npos);
  EXPECT_NE(script.find("'__bridgeKey'"), std::string::npos);

  // The process id in the name keeps test processes running at the same time from overwriting each
  // other's file.
  const auto file = std::filesystem::temp_directory_path() / ("kw_startup_" + std::to_string(::getpid()) + ".js");
  std::ofstream(file) << script;
  // With --check node only parses the script and does not run it, so the page objects it uses need
  // not exist.
  EXPECT_EQ(testing::runNode("--check " + file.string() + " 2>&1").status, 0)
      << "node --check rejected the filled start-up script";
  std::filesystem::remove(file);
}

TEST(StartupScript, ATemplateWithoutExactlyOnePlaceholderIsAStartupError) {
  const BridgeKey key = BridgeKey::fromText(kTestKey);
  // Without a placeholder the page would get no key to send, so filling fails instead of returning
  // the template as it is. Two placeholders are refused as well.
  EXPECT_THROW(fillStartupScript("var KEY = 'x';", key), StartupError);
  EXPECT_THROW(fillStartupScript("\"__KESTRELWOOD_BRIDGE_KEY__\" \"__KESTRELWOOD_BRIDGE_KEY__\"", key), StartupError);
}

TEST(BridgeKeyTest, IsThirtyTwoLowerCaseHexCharactersFreshPerRun) {
  const BridgeKey a = BridgeKey::generate();
  const BridgeKey b = BridgeKey::generate();
  // regex_match must cover the whole text, so the pattern fixes the length as well as the
  // alphabet.
  EXPECT_TRUE(std::regex_match(a.text(), std::regex("[0-9a-f]{32}")));
  EXPECT_NE(a.text(), b.text());
  EXPECT_TRUE(a.matches(a.text()));
  EXPECT_FALSE(a.matches(b.text()));
  EXPECT_FALSE(BridgeKey().matches("")) << "an unset key matches nothing";
}

}  // namespace
}  // namespace kestrelwood
