// The Dialog module through the bridge: the open panel's answers and scope
// growth, the message dialog behind the page's alert, ask and confirm.
#include <gtest/gtest.h>

#include "shell/core/services/dialog_service.hpp"
#include "tests/shell/bridge_fixture.hpp"
#include "tests/shell/temp_dir.hpp"

namespace kestrelwood {
namespace {

using nlohmann::json;
using testing::BridgeFixture;
using testing::TempDir;

// Sends Dialog requests through the bridge and plays the user's part. The callbacks openAnswer,
// messageAnswer and saveAnswer return the user's choice, and the platform records each dialog it
// was asked to show. A test sets the callback it needs before sending, then compares the script
// that answers the page and, where it matters, the recorded dialog. Paths picked in an open or
// save dialog also widen the file scope, which the tests question directly.
class OpenDialog : public BridgeFixture {
 protected:
  json openDialog(json options) { return serviceRequest("Dialog", {{"cmd", "openDialog"}, {"options", options}}); }
  TempDir tmp;
};

TEST_F(OpenDialog, AFolderPickIsOnePathWithoutTrailingSlash) {
  const std::string repo = tmp.dir("repo");
  // The panel may hand back a folder with a slash at its end; the page must get the path without
  // it.
  platform.openAnswer = [&](const auto&) { return std::vector<std::string>{repo + "/"}; };
  const json options = {{"directory", true}, {"multiple", false}, {"title", "Select Git Repository"}};
  EXPECT_EQ(answerTo(openDialog(options)), success(repo));

  // Ends the test when no panel was shown, since the next line indexes the list.
  ASSERT_EQ(platform.openDialogs.size(), 1u);
  const auto& shown = platform.openDialogs[0];
  EXPECT_TRUE(shown.directory);
  EXPECT_FALSE(shown.multiple);
  EXPECT_EQ(shown.title, "Select Git Repository");
  EXPECT_FALSE(shown.defaultPath.has_value());
}

TEST_F(OpenDialog, CancelIsASuccessWithNull) {
  // An empty optional stands for a cancelled panel. It is answered on the success id, so the page
  // can tell a cancel from an error.
  platform.openAnswer = [](const auto&) { return std::nullopt; };
  EXPECT_EQ(answerTo(openDialog({{"directory", true}})), success(nullptr));
}

TEST_F(OpenDialog, MultipleAnswersAListEvenForOnePath) {
  const std::string a = tmp.file("a.txt"), b = tmp.file("b.txt");
  // The shape of the answer follows the `multiple` option and not the number of picks: one path
  // still gives a list of one, whereas the folder test above, with `multiple` false, gets a bare
  // string.
  platform.openAnswer = [&](const auto&) { return std::vector<std::string>{a}; };
  EXPECT_EQ(answerTo(openDialog({{"multiple", true}})), success(json::array({a})));
  platform.openAnswer = [&](const auto&) { return std::vector<std::string>{a, b}; };
  EXPECT_EQ(answerTo(openDialog({{"multiple", true}})), success(json::array({a, b})));
  EXPECT_FALSE(platform.openDialogs.back().directory);
}

TEST_F(OpenDialog, MissingOptionsAreDefaultsAndUnknownFieldsAreIgnored) {
  platform.openAnswer = [](const auto&) { return std::nullopt; };
  // This request has no `options` field at all, which must work like an empty one.
  answerTo(serviceRequest("Dialog", {{"cmd", "openDialog"}}));
  // A field the module does not know is skipped, while a known field of the wrong type is refused,
  // as a later test shows.
  answerTo(openDialog({{"directory", true}, {"somethingNew", {1, 2}}, {"defaultPath", "/home"}}));
  ASSERT_EQ(platform.openDialogs.size(), 2u);
  EXPECT_FALSE(platform.openDialogs[0].directory);
  EXPECT_FALSE(platform.openDialogs[0].multiple);
  EXPECT_FALSE(platform.openDialogs[0].title.has_value());
  EXPECT_TRUE(platform.openDialogs[1].directory);
  EXPECT_EQ(platform.openDialogs[1].defaultPath, "/home");
}

TEST_F(OpenDialog, FiltersApplyOnlyWhenFilesAreChosen) {
  platform.openAnswer = [](const auto&) { return std::nullopt; };
  // json::array makes the outer value a list beyond doubt; plain braces around name and value
  // pairs would build an object.
  const json filters = json::array({{{"name", "Text"}, {"extensions", {"txt", "md"}}}});
  answerTo(openDialog({{"filters", filters}}));
  answerTo(openDialog({{"filters", filters}, {"directory", true}}));
  ASSERT_EQ(platform.openDialogs.size(), 2u);
  ASSERT_EQ(platform.openDialogs[0].filters.size(), 1u);
  EXPECT_EQ(platform.openDialogs[0].filters[0].name, "Text");
  EXPECT_EQ(platform.openDialogs[0].filters[0].extensions, (std::vector<std::string>{"txt", "md"}));
  // The filters were sent with this request too, but a folder panel gets none.
  EXPECT_TRUE(platform.openDialogs[1].filters.empty());
}

TEST_F(OpenDialog, WrongOptionTypesAreRefusedWithoutShowingThePanel) {
  // Each row pairs the options with the end of the expected text; the loop adds the common
  // beginning. So `multiple` set to "yes" must give "Invalid openDialog options: `multiple` must
  // be a boolean."
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"multiple", "yes"}}, "`multiple` must be a boolean."},
      {{{"title", 5}}, "`title` must be a string."},
      {{{"defaultPath", false}}, "`defaultPath` must be a string."},
      {{{"recursive", 1}}, "`recursive` must be a boolean."},
      {{{"filters", "txt"}}, "`filters` must be a list."},
      {{{"filters", {{{"name", "x"}, {"extensions", {1}}}}}}, "`extensions` must be a list of strings."},
      {json::array(), "`options` must be an object."},
  };
  for (const auto& [options, reason] : cases) {
    SCOPED_TRACE(options.dump());
    EXPECT_EQ(answerTo(openDialog(options)), failure("Invalid openDialog options: " + reason));
  }
  // All options are checked before the panel opens, so the user never sees one for a bad request.
  EXPECT_TRUE(platform.openDialogs.empty());
}

TEST_F(OpenDialog, ChosenFoldersJoinTheScopeWithDirectEntriesOrEverythingBelow) {
  // Under a dot folder, so the "**" pattern alone would not allow them.
  const std::string flat = tmp.dir(".hidden/flat");
  const std::string deep = tmp.dir(".hidden/deep");
  // The inner files lie two levels below the folders to be picked, which tells a pick of direct
  // entries from a recursive one.
  tmp.file(".hidden/flat/sub/inner.txt");
  tmp.file(".hidden/deep/sub/inner.txt");
  // The starting point: without this check the later ones could pass without the pick having
  // changed anything.
  EXPECT_FALSE(scope.isAllowed(flat + "/file.txt"));

  platform.openAnswer = [&](const auto&) { return std::vector<std::string>{flat}; };
  answerTo(openDialog({{"directory", true}}));
  EXPECT_TRUE(scope.isAllowed(flat));
  EXPECT_TRUE(scope.isAllowed(flat + "/file.txt"));
  // The subfolder is itself a direct entry and so allowed, but what lies inside it is not.
  EXPECT_TRUE(scope.isAllowed(flat + "/sub"));
  EXPECT_FALSE(scope.isAllowed(flat + "/sub/inner.txt"));

  platform.openAnswer = [&](const auto&) { return std::vector<std::string>{deep}; };
  answerTo(openDialog({{"directory", true}, {"recursive", true}}));
  EXPECT_TRUE(scope.isAllowed(deep + "/sub/inner.txt"));
  // A recursive pick covers dot folders below it as well, which the starting pattern would not.
  EXPECT_TRUE(scope.isAllowed(deep + "/sub/.git/config"));
  // The pick opens nothing beside the chosen folders, even under the same parent.
  EXPECT_FALSE(scope.isAllowed(tmp / ".hidden/other.txt"));
}

TEST_F(OpenDialog, APathThatCannotJoinTheScopeIsAnErrorInsteadOfThePath) {
  // A relative path cannot be added to the scope. Handing it to the page would promise a folder
  // that the scope then refuses, so the request fails on its error id, 2222, without naming the
  // path.
  platform.openAnswer = [](const auto&) { return std::vector<std::string>{"relative/repo"}; };
  const std::string script = answerTo(openDialog({{"directory", true}}));
  EXPECT_EQ(script.find("relative/repo"), std::string::npos);
  EXPECT_NE(script.find("window[\"_2222\"]"), std::string::npos) << script;
}

// Has no temporary folder of its own; the save test below, which needs real paths, makes one.
class MessageDialog : public BridgeFixture {};

TEST_F(MessageDialog, APageAlertIsTitledKestrelwoodWithOneOkButton) {
  // Only the text is sent, so the title, kind and button seen below are the defaults.
  EXPECT_EQ(answerTo(serviceRequest("Dialog", {{"cmd", "messageDialog"}, {"message", "Suggestion applied"}})),
            success(true));
  ASSERT_EQ(platform.messageDialogs.size(), 1u);
  const auto& shown = platform.messageDialogs[0];
  EXPECT_EQ(shown.title, "Kestrelwood");
  EXPECT_EQ(shown.message, "Suggestion applied");
  EXPECT_EQ(shown.kind, platform::MessageKind::Info);
  EXPECT_EQ(shown.buttons, std::vector<std::string>{"OK"});
}

TEST_F(MessageDialog, TitleKindAndButtonFollowTheMessage) {
  struct Case {
    json fields;
    platform::MessageKind kind;
  };
  // The type is compared without regard to case, and an unknown one such as "fatal" falls back to
  // Info instead of being refused.
  const std::vector<Case> cases = {
      {{{"type", "warning"}}, platform::MessageKind::Warning},
      {{{"type", "WARNING"}}, platform::MessageKind::Warning},
      {{{"type", "Error"}}, platform::MessageKind::Error},
      {{{"type", "fatal"}}, platform::MessageKind::Info},
      {{{"type", "info"}}, platform::MessageKind::Info},
  };
  for (const auto& c : cases) {
    json message = {{"cmd", "messageDialog"}, {"message", "m"}, {"title", "Custom"}, {"okLabel", "Fine"}};
    // Lays the case's fields over the common message, so only the type differs from row to row.
    message.update(c.fields);
    answerTo(serviceRequest("Dialog", message));
    EXPECT_EQ(platform.messageDialogs.back().kind, c.kind) << c.fields.dump();
    EXPECT_EQ(platform.messageDialogs.back().title, "Custom");
    EXPECT_EQ(platform.messageDialogs.back().buttons, std::vector<std::string>{"Fine"});
  }
}

TEST_F(MessageDialog, DismissedOtherwiseAnswersFalse) {
  // The callback returns the index of the pressed button; -1 means none, as when the dialog is
  // closed, and counts as a no and not as an error.
  platform.messageAnswer = [](const auto&) { return -1; };
  EXPECT_EQ(answerTo(serviceRequest("Dialog", {{"cmd", "messageDialog"}, {"message", "m"}})), success(false));
}

TEST_F(MessageDialog, AskAndConfirmHaveTwoButtonsAndAnswerWhetherTheFirstWasChosen) {
  // Button 0 is "Yes" or "OK" and gives true; button 1 is "No" or "Cancel" and gives false.
  platform.messageAnswer = [](const auto&) { return 0; };
  EXPECT_EQ(answerTo(serviceRequest("Dialog", {{"cmd", "askDialog"}, {"message", "Sure?"}})), success(true));
  EXPECT_EQ(platform.messageDialogs.back().buttons, (std::vector<std::string>{"Yes", "No"}));
  platform.messageAnswer = [](const auto&) { return 1; };
  EXPECT_EQ(answerTo(serviceRequest("Dialog", {{"cmd", "confirmDialog"}, {"message", "Sure?"}})), success(false));
  EXPECT_EQ(platform.messageDialogs.back().buttons, (std::vector<std::string>{"OK", "Cancel"}));
  EXPECT_EQ(platform.messageDialogs.back().title, "Kestrelwood");
}

TEST_F(MessageDialog, SaveDialogAnswersThePathAndOpensItToTheFsModule) {
  TempDir tmp;
  // The target lies in a dot folder, so the starting pattern does not already allow it.
  const std::string target = tmp / ".private/out.txt";
  platform.saveAnswer = [&](const auto&) { return target; };
  EXPECT_EQ(answerTo(serviceRequest("Dialog", {{"cmd", "saveDialog"}, {"options", {{"title", "Save"}}}})),
            success(target));
  EXPECT_EQ(platform.saveDialogs.back().title, "Save");
  // Saving opens just the chosen path; a neighbour in the same folder stays closed, unlike after
  // picking a folder.
  EXPECT_TRUE(scope.isAllowed(target));
  EXPECT_FALSE(scope.isAllowed(tmp / ".private/other.txt"));
}

}  // namespace
}  // namespace kestrelwood
