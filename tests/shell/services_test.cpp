// The Shell, Fs, App, Window, Event and Notification modules through the
// bridge, against the fake platform and a real temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/core/bridge/refusal_texts.hpp"
#include "tests/shell/bridge_fixture.hpp"
#include "tests/shell/temp_dir.hpp"

namespace kestrelwood {
namespace {

using nlohmann::json;
using testing::BridgeFixture;
using testing::TempDir;
namespace fs = std::filesystem;

class ShellModule : public BridgeFixture {};

TEST_F(ShellModule, OpensMatchingLinksWithTheDefaultHandlerOnly) {
  EXPECT_EQ(answerTo(serviceRequest("Shell", {{"cmd", "open"}, {"path", "https://example.com/docs"}})),
            success(nullptr));
  EXPECT_EQ(answerTo(serviceRequest("Shell", {{"cmd", "open"}, {"path", "mailto:team@example.com"}})),
            success(nullptr));
  EXPECT_EQ(answerTo(serviceRequest("Shell", {{"cmd", "open"}, {"path", "file:///etc/passwd"}})),
            failure("Only web, mail and telephone links may be opened."));
  EXPECT_EQ(answerTo(serviceRequest("Shell", {{"cmd", "open"}, {"path", "/usr/bin/xterm"}})),
            failure("Only web, mail and telephone links may be opened."));
  EXPECT_EQ(platform.openedUris, (std::vector<std::string>{"https://example.com/docs", "mailto:team@example.com"}));

  platform.openUriResult = false;
  EXPECT_EQ(answerTo(serviceRequest("Shell", {{"cmd", "open"}, {"path", "tel:5551234"}})),
            failure("The link could not be opened."));
}

class FsModule : public BridgeFixture {
 protected:
  std::string run(json message) {
    return answerTo(serviceRequest("Fs", std::move(message)));
  }
  TempDir tmp;
};

TEST_F(FsModule, WritesReadsAndListsInsideTheScope) {
  const std::string text = tmp / "notes.txt";
  EXPECT_EQ(run({{"cmd", "writeTextFile"}, {"path", text}, {"contents", "caf\xC3\xA9 \"quoted\""}}), success(nullptr));
  EXPECT_EQ(run({{"cmd", "readTextFile"}, {"path", text}}), success("caf\xC3\xA9 \"quoted\""));

  const std::string binary = tmp / "data.bin";
  EXPECT_EQ(run({{"cmd", "writeFile"}, {"path", binary}, {"contents", {0, 255, 10}}}), success(nullptr));
  EXPECT_EQ(run({{"cmd", "readFile"}, {"path", binary}}), success(json::array({0, 255, 10})));
  EXPECT_EQ(run({{"cmd", "readTextFile"}, {"path", binary}}), success(std::string("\0\xEF\xBF\xBD\n", 5)));

  tmp.file(".hidden", "h");
  tmp.dir("sub");
  const json listing = json::array({
      {{"name", "data.bin"}, {"path", tmp / "data.bin"}, {"isDirectory", false}, {"isFile", true}, {"isSymlink", false}},
      {{"name", "notes.txt"}, {"path", tmp / "notes.txt"}, {"isDirectory", false}, {"isFile", true}, {"isSymlink", false}},
      {{"name", "sub"}, {"path", tmp / "sub"}, {"isDirectory", true}, {"isFile", false}, {"isSymlink", false}},
  });
  EXPECT_EQ(run({{"cmd", "readDir"}, {"path", tmp.path().string()}}), success(listing)) << "dot entries are not listed";
}

TEST_F(FsModule, CopiesRenamesCreatesRemovesAndTestsExistence) {
  const std::string a = tmp.file("a.txt", "A");
  EXPECT_EQ(run({{"cmd", "copyFile"}, {"source", a}, {"destination", tmp / "b.txt"}}), success(nullptr));
  EXPECT_EQ(run({{"cmd", "rename"}, {"oldPath", tmp / "b.txt"}, {"newPath", tmp / "c.txt"}}), success(nullptr));
  EXPECT_EQ(run({{"cmd", "exists"}, {"path", tmp / "b.txt"}}), success(false));
  EXPECT_EQ(run({{"cmd", "exists"}, {"path", tmp / "c.txt"}}), success(true));
  EXPECT_EQ(run({{"cmd", "createDir"}, {"path", tmp / "x/y"}, {"recursive", true}}), success(nullptr));
  EXPECT_TRUE(fs::is_directory(tmp / "x/y"));
  EXPECT_EQ(run({{"cmd", "removeDir"}, {"path", tmp / "x"}, {"recursive", true}}), success(nullptr));
  EXPECT_FALSE(fs::exists(tmp / "x"));
  EXPECT_EQ(run({{"cmd", "removeFile"}, {"path", tmp / "c.txt"}}), success(nullptr));
  EXPECT_FALSE(fs::exists(tmp / "c.txt"));
}

TEST_F(FsModule, EveryPathMustLieInsideTheScope) {
  const std::string a = tmp.file("a.txt", "A");
  const std::string secret = tmp.file(".secret/key", "K");
  const std::string outside = "The path is outside the file-system scope.";
  EXPECT_EQ(run({{"cmd", "readTextFile"}, {"path", secret}}), failure(outside));
  EXPECT_EQ(run({{"cmd", "exists"}, {"path", secret}}), failure(outside));
  EXPECT_EQ(run({{"cmd", "copyFile"}, {"source", secret}, {"destination", tmp / "stolen.txt"}}), failure(outside));
  EXPECT_EQ(run({{"cmd", "copyFile"}, {"source", a}, {"destination", tmp / ".secret/planted"}}), failure(outside));
  EXPECT_EQ(run({{"cmd", "rename"}, {"oldPath", a}, {"newPath", tmp / ".bashrc"}}), failure(outside));
  EXPECT_EQ(run({{"cmd", "writeTextFile"}, {"path", "relative.txt"}, {"contents", "x"}}), failure(outside));
  EXPECT_EQ(run({{"cmd", "readTextFile"}, {"path", tmp / "sub/../.secret/key"}}), failure(outside));
  EXPECT_FALSE(fs::exists(tmp / "stolen.txt"));
  EXPECT_FALSE(fs::exists(tmp / ".secret/planted"));
  EXPECT_TRUE(fs::exists(a));
}

TEST_F(FsModule, MalformedMessagesAreRefused) {
  EXPECT_EQ(run({{"cmd", "readTextFile"}}), failure("Invalid readTextFile message: `path` must be a string."));
  EXPECT_EQ(run({{"cmd", "writeFile"}, {"path", tmp / "x"}, {"contents", {1, 256}}}),
            failure("Invalid writeFile message: `contents` must be a list of bytes."));
  EXPECT_EQ(run({{"cmd", "chmod"}, {"path", tmp / "x"}}), failure(refusal::kRefusedCommand));
}

class SmallModules : public BridgeFixture {};

TEST_F(SmallModules, AppReportsVersionAndName) {
  EXPECT_EQ(answerTo(serviceRequest("App", {{"cmd", "getAppVersion"}})), success("0.1.0"));
  EXPECT_EQ(answerTo(serviceRequest("App", {{"cmd", "getAppName"}})), success("Kestrelwood"));
}

TEST_F(SmallModules, NotificationPermissionIsNeverGranted) {
  EXPECT_EQ(answerTo(serviceRequest("Notification", {{"cmd", "isPermissionGranted"}})), success(false));
  EXPECT_EQ(answerTo(serviceRequest("Notification", {{"cmd", "requestPermission"}})), success("denied"));
}

TEST_F(SmallModules, WindowAnswersQueriesOfItsState) {
  window.windowState.x = 100;
  window.windowState.y = 50;
  window.windowState.width = 1200;
  window.windowState.height = 800;
  window.windowState.scaleFactor = 2;
  window.windowState.title = "Kestrelwood - AI Code Review";
  window.windowState.theme = "dark";
  window.windowState.focused = true;
  window.monitorList = {{"left", 0, 0, 1920, 1080, 1.0}, {"right", 1920, 0, 2560, 1440, 2.0}};
  auto query = [&](const char* name) { return answerTo(serviceRequest("Window", {{"cmd", name}})); };
  EXPECT_EQ(query("innerSize"), success({{"width", 1200}, {"height", 800}}));
  EXPECT_EQ(query("outerPosition"), success({{"x", 100}, {"y", 50}}));
  EXPECT_EQ(query("scaleFactor"), success(2.0));
  EXPECT_EQ(query("title"), success("Kestrelwood - AI Code Review"));
  EXPECT_EQ(query("theme"), success("dark"));
  EXPECT_EQ(query("isFocused"), success(true));
  EXPECT_EQ(query("isFullscreen"), success(false));
  const json left = {{"name", "left"}, {"position", {{"x", 0}, {"y", 0}}}, {"size", {{"width", 1920}, {"height", 1080}}},
                     {"scaleFactor", 1.0}};
  EXPECT_EQ(query("currentMonitor"), success(left));
  const json right = {{"name", "right"}, {"position", {{"x", 1920}, {"y", 0}}},
                      {"size", {{"width", 2560}, {"height", 1440}}}, {"scaleFactor", 2.0}};
  EXPECT_EQ(query("availableMonitors"), success(json::array({left, right})));
  window.windowState.x = 2500;  // the window's centre now lies on the right monitor
  EXPECT_EQ(query("currentMonitor"), success(right));
  EXPECT_EQ(query("primaryMonitor"), success(left));
  EXPECT_EQ(answerTo(serviceRequest("Window", {{"cmd", "title"}, {"label", "other"}})),
            failure("There is no window labelled so."));
}

TEST_F(SmallModules, EventsReachTheirListenersUntilUnlistened) {
  EXPECT_EQ(answerTo(serviceRequest("Event", {{"cmd", "listen"}, {"event", "repo:chosen"}, {"handler", 77}})),
            success(1));
  EXPECT_EQ(answerTo(serviceRequest("Event", {{"cmd", "emit"}, {"event", "other"}})), success(nullptr));

  send(serviceRequest("Event", {{"cmd", "emit"}, {"event", "repo:chosen"}, {"payload", {{"path", "/x"}}}}));
  const auto all = scripts(window.scripts().size() + 2);
  ASSERT_GE(all.size(), 2u);
  const std::vector<std::string> last(all.end() - 2, all.end());
  const std::string delivered =
      answerScript(77, {{"event", "repo:chosen"}, {"id", 1}, {"payload", {{"path", "/x"}}}});
  EXPECT_NE(std::find(last.begin(), last.end(), delivered), last.end());
  EXPECT_NE(std::find(last.begin(), last.end(), success(nullptr)), last.end());

  EXPECT_EQ(answerTo(serviceRequest("Event", {{"cmd", "unlisten"}, {"event", "repo:chosen"}, {"eventId", 1}})),
            success(nullptr));
  EXPECT_EQ(answerTo(serviceRequest("Event", {{"cmd", "emit"}, {"event", "repo:chosen"}})), success(nullptr));
  EXPECT_EQ(answerTo(serviceRequest("Event", {{"cmd", "listen"}, {"event", "bad name!"}, {"handler", 1}})),
            failure("Invalid listen message: `event` may hold only letters, digits and \"-\", \"/\", \":\", \"_\"."));
}

}  // namespace
}  // namespace kestrelwood
