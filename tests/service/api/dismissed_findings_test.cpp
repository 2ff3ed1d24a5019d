// Dismissing a finding through the endpoints, over real repositories
// reviewed by the offline rules: the next reviews leave it out and say so,
// until it is undismissed or its line is edited; the shared list of
// .kestrelwood.yml works the same; a dismissal file that cannot be read is
// reported and left as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "service/core/api/review_service_api.hpp"
#include "service/core/rules/local_provider.hpp"
#include "tests/service/git_fixture.hpp"
#include "tests/shell/temp_dir.hpp"

namespace kestrelwood::api {
namespace {

using nlohmann::json;
using testing::GitFixture;

// Calls the service API in-process through handle(), with no HTTP server, and compares the JSON
// replies of successive reviews of one small repository. The script below gives the offline rules
// two findings, which the tests pick out by line and then name by fingerprint. Dismissals live in
// the repository's git folder or its settings file, so they carry over from one call to the next.
// Order matters within a test: a review's "since the last review" counts depend on the reviews run
// before it.
constexpr const char* kScript = "// TODO: handle errors\nconsole.log(user);\nexport const ok = 1;\n";

/// "feature" (checked out) adds a script with a TODO (line 1) and a debug print (line 2).
struct ScriptRepository {
  // README.md is committed before the branch is made, so "feature" differs from its base by app.js
  // alone and the script's lines all count as added.
  ScriptRepository() {
    repo.write("README.md", "app\n");
    repo.commitAll("start");
    repo.git({"checkout", "-q", "-b", "feature"});
    repo.write("app.js", kScript);
    repo.commitAll("script");
  }
  std::string dismissalFile() const { return repo / ".git/kestrelwood/dismissed.json"; }
  GitFixture repo;
};

// GoogleTest builds a new object for each test, so no dismissal or stored review leaks from one
// test into another.
class DismissedFindings : public ::testing::Test {
 protected:
  DismissedFindings() {
    // Filled by push_back because a unique_ptr cannot be copied out of an initializer list.
    std::vector<std::unique_ptr<review::Provider>> providers;
    providers.push_back(rules::makeLocalProvider());
    api = makeReviewServiceApi(std::move(providers), {}, state / "reviews");
  }

  // Sends one request and returns the reply's body. A wrong status is recorded with EXPECT, as
  // ASSERT cannot be used in a function that returns a value; the test goes on with whatever body
  // came back.
  json call(const std::string& method, const std::string& path, const json& body, int expectedStatus = 200) {
    // A null body is sent as empty text; dump() would turn it into the word "null".
    const auto response = api->handle(method, path, body.is_null() ? "" : body.dump());
    EXPECT_EQ(response.status, expectedStatus) << method << " " << path << " " << body.dump() << " "
                                               << response.body.dump();
    return response.body;
  }
  // Expects 200, so a review that should be refused has to go through call() directly. The
  // repository is named "path" here, but "repo_path" in the dismissal requests.
  json review() { return call("POST", "/review", {{"path", fixture.repo.top()}, {"base_branch", "main"}}); }
  json dismiss(const std::string& fingerprint, const std::string& reason) {
    return call("POST", "/dismiss", {{"repo_path", fixture.repo.top()}, {"fingerprint", fingerprint}, {"reason", reason}});
  }
  json undismiss(const std::string& fingerprint) {
    return call("POST", "/undismiss", {{"repo_path", fixture.repo.top()}, {"fingerprint", fingerprint}});
  }

  // The API is declared last and so destroyed first, while the repository and the state folder
  // still exist.
  ScriptRepository fixture;
  testing::TempDir state;
  std::unique_ptr<ServiceApi> api;
};

// Returns a pointer into the list, valid only as long as that JSON lives, or nullptr if nothing
// matches. An entry lacking a field falls back to a default and does not match.
const json* suggestionAt(const json& list, const std::string& file, int line) {
  for (const auto& s : list) {
    if (s.value("file", "") == file && s.value("line", 0) == line) return &s;
  }
  return nullptr;
}

// On a miss the test is marked failed and an empty string returned, so the caller continues and
// the whole reply is in the output.
std::string fingerprintAt(const json& result, int line) {
  const json* found = suggestionAt(result["suggestions"], "app.js", line);
  if (!found) {
    ADD_FAILURE() << "no suggestion on app.js:" << line << " in " << result.dump(2);
    return {};
  }
  return (*found)["fingerprint"];
}

// A plain substring search: a false result for "dismissed" means the word occurs nowhere in the
// summary.
bool contains(const json& result, const std::string& text) {
  return result["summary"].get<std::string>().find(text) != std::string::npos;
}

// Follows one finding through the whole cycle: two suggestions, then one with the other listed as
// dismissed, then two again after undismissing.
TEST_F(DismissedFindings, ADismissedFindingStaysOutOfTheNextReviewsUntilItIsUndismissed) {
  const json first = review();
  ASSERT_EQ(first["suggestions"].size(), 2u) << first.dump(2);
  for (const auto& s : first["suggestions"])
    EXPECT_TRUE(std::regex_match(s.value("fingerprint", ""), std::regex("[0-9a-f]{16}"))) << s.dump();
  // With nothing left out the key is absent, not an empty list.
  EXPECT_FALSE(first.contains("dismissed"));
  const std::string debugPrint = fingerprintAt(first, 2);

  EXPECT_EQ(dismiss(debugPrint, "logging wanted here"), (json{{"dismissed", true}}));
  // What is kept comes from the stored review, never from the page; the message is not kept.
  const json stored = json::parse(testing::readWholeFile(fixture.dismissalFile()));
  // ASSERT stops the test here, since indexing an empty array of a const json below would be
  // undefined.
  ASSERT_EQ(stored["dismissed"].size(), 1u) << stored.dump(2);
  const json& entry = stored["dismissed"][0];
  EXPECT_EQ(entry["rule"], "debug-output");
  EXPECT_EQ(entry["file"], "app.js");
  EXPECT_FALSE(entry["title"].get<std::string>().empty());
  EXPECT_FALSE(entry.contains("message"));
  EXPECT_TRUE(std::regex_match(entry["dismissed_at"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
      << entry.dump();
  // Even with ignored files listed the status is empty: the dismissal file sits inside .git, and
  // the review left nothing in the working tree.
  EXPECT_EQ(fixture.repo.git({"status", "--porcelain", "--ignored"}), "");

  const json second = review();
  ASSERT_EQ(second["suggestions"].size(), 1u) << second.dump(2);
  EXPECT_EQ(second["suggestions"][0]["line"], 1);
  // Left out is not gone.
  EXPECT_TRUE(contains(second, " 1 finding: 1 low. 1 dismissed finding left out. Since the last review of these "
                               "branches: 0 new, 1 remaining, 0 gone."))
      << second["summary"];
  ASSERT_EQ(second["dismissed"].size(), 1u) << second.dump(2);
  const json& left = second["dismissed"][0];
  EXPECT_EQ(left["fingerprint"], debugPrint);
  EXPECT_EQ(left["dismissed_reason"], "logging wanted here");
  EXPECT_EQ(left["file"], "app.js");
  EXPECT_EQ(left["line"], 2);
  // The message is that of the finding in the new review, as the dismissal file holds none.
  EXPECT_EQ(left["message"], (*suggestionAt(first["suggestions"], "app.js", 2))["message"]);

  // Dismissing again changes the reason and answers the same.
  EXPECT_EQ(dismiss(debugPrint, "kept on purpose"), (json{{"dismissed", true}}));
  EXPECT_EQ(review()["dismissed"][0]["dismissed_reason"], "kept on purpose");

  // The stored review is drawn with its fingerprints too.
  const json listed = call("GET", "/reviews?repo_path=" + fixture.repo.top(), nullptr);
  const json reopened = call("GET", "/reviews/" + listed["reviews"][0]["id"].get<std::string>(), nullptr);
  EXPECT_EQ(reopened["suggestions"][0]["fingerprint"], fingerprintAt(first, 1));

  EXPECT_EQ(undismiss(debugPrint), (json{{"undismissed", true}}));
  // Undismissing what is no longer dismissed is still status 200; the false tells that nothing was
  // removed.
  EXPECT_EQ(undismiss(debugPrint), (json{{"undismissed", false}}));
  const json third = review();
  ASSERT_EQ(third["suggestions"].size(), 2u) << third.dump(2);
  // The same fingerprint as in the first review: dismissing and undismissing do not change it.
  EXPECT_EQ(fingerprintAt(third, 2), debugPrint);
  EXPECT_FALSE(third.contains("dismissed"));
  EXPECT_FALSE(contains(third, "dismissed")) << third["summary"];
  // Seen before, only left out for a while: the restored finding is not new.
  EXPECT_EQ(third["suggestions"][1]["is_new"], false);
  // The review before this one showed one suggestion and left one out, yet both count as
  // remaining, so the comparison has to know the left-out finding too.
  EXPECT_TRUE(contains(third, "Since the last review of these branches: 0 new, 2 remaining, 0 gone.")) << third["summary"];
}

// A dismissal follows the line's text, not its number: moving the line keeps it, changing the text
// ends it.
TEST_F(DismissedFindings, AMovedLineStaysDismissedAndAnEditedOneComesBack) {
  const std::string debugPrint = fingerprintAt(review(), 2);
  dismiss(debugPrint, "");

  fixture.repo.write("app.js", std::string("import x from 'x';\n\n") + kScript);
  fixture.repo.commitAll("imports above");
  const json moved = review();
  EXPECT_EQ(suggestionAt(moved["suggestions"], "app.js", 4), nullptr) << moved.dump(2);
  ASSERT_EQ(moved["dismissed"].size(), 1u) << moved.dump(2);
  EXPECT_EQ(moved["dismissed"][0]["line"], 4);
  // An empty reason is accepted and comes back as an empty string.
  EXPECT_EQ(moved["dismissed"][0]["dismissed_reason"], "");

  fixture.repo.write("app.js", "import x from 'x';\n\n// TODO: handle errors\nconsole.log(account);\n");
  fixture.repo.commitAll("another print");
  const json edited = review();
  EXPECT_NE(suggestionAt(edited["suggestions"], "app.js", 4), nullptr) << edited.dump(2);
  EXPECT_FALSE(edited.contains("dismissed"));
}

TEST_F(DismissedFindings, TheSharedListOfTheSettingsFileLeavesFindingsOutTheSameWay) {
  const json first = review();
  const std::string todo = fingerprintAt(first, 1);
  const std::string debugPrint = fingerprintAt(first, 2);
  // One written whole, one as a short prefix, as a short commit id is.
  fixture.repo.write(".kestrelwood.yml", "dismissed:\n  - {fingerprint: " + todo + ", reason: tracked in the issue}\n"
                                         "  - {fingerprint: " + debugPrint.substr(0, 8) + "}\n");
  fixture.repo.commitAll("dismiss both");

  const json second = review();
  // "suggestions" stays as an empty array when everything is left out, unlike "dismissed", which
  // disappears when empty.
  EXPECT_EQ(second["suggestions"], json::array()) << second.dump(2);
  EXPECT_TRUE(contains(second, " No findings. 2 dismissed findings left out.")) << second["summary"];
  ASSERT_EQ(second["dismissed"].size(), 2u);
  EXPECT_EQ(second["dismissed"][0]["fingerprint"], todo);
  EXPECT_EQ(second["dismissed"][0]["dismissed_reason"], "tracked in the issue");
  // The reply gives the full fingerprint although the settings file holds only its first 8 digits.
  EXPECT_EQ(second["dismissed"][1]["fingerprint"], debugPrint);
  // Nothing was written to the git folder for them.
  EXPECT_FALSE(std::filesystem::exists(fixture.dismissalFile()));

  // A settings file the reader refuses stops the review with its sentence.
  fixture.repo.write(".kestrelwood.yml", "dismissed:\n  - {fingerprint: not-hex}\n");
  fixture.repo.commitAll("broken");
  const json refused = call("POST", "/review", {{"path", fixture.repo.top()}, {"base_branch", "main"}}, 400);
  EXPECT_NE(refused["error"].get<std::string>().find(".kestrelwood.yml, line 2"), std::string::npos) << refused;
}

// The two endpoints fail on a broken file, while a review carries on without the dismissals and
// says so.
TEST_F(DismissedFindings, ADismissalFileThatCannotBeReadIsReportedAndLeftAsItIs) {
  const std::string debugPrint = fingerprintAt(review(), 2);
  // JSON cut off in the middle of an entry, as a partly written file would be.
  const std::string broken = "{\"version\": 1, \"dismissed\": [{\"fingerprint\": ";
  fixture.repo.write(".git/kestrelwood/dismissed.json", broken);

  for (const auto* path : {"/dismiss", "/undismiss"}) {
    // The fingerprint is a real one and "reason" may be missing, so the unreadable file is what
    // makes these requests fail.
    const json failed = call("POST", path, {{"repo_path", fixture.repo.top()}, {"fingerprint", debugPrint}}, 500);
    EXPECT_NE(failed["error"].get<std::string>().find(fixture.dismissalFile() + " cannot be read: it is not JSON"),
              std::string::npos)
        << failed;
  }
  // review() expects 200: the broken file costs the user the dismissals, not the review.
  const json reviewed = review();
  EXPECT_EQ(reviewed["suggestions"].size(), 2u) << "nothing is left out: " << reviewed.dump(2);
  EXPECT_TRUE(contains(reviewed, fixture.dismissalFile() + " cannot be read")) << reviewed["summary"];
  // Compared byte for byte, after both endpoints and a review had the chance to replace the file.
  EXPECT_EQ(testing::readWholeFile(fixture.dismissalFile()), broken);
}

TEST_F(DismissedFindings, ARequestThatIsNotADismissalIs400AndWritesNothing) {
  const std::string top = fixture.repo.top();
  testing::TempDir notARepository;
  // Well formed, so a case that uses it is refused for its other fault.
  const std::string fingerprint = "0123456789abcdef";
  // The bodies are ready-made text, not json values, so that cut-off JSON can be sent too. The
  // first three fingerprints have 4 digits, capitals and 17 digits; a short prefix, fine in the
  // settings file, is refused here.
  const struct {
    const char* path;
    std::string body;
    const char* error;  // a part of the sentence
  } cases[] = {
      {"/dismiss", json{{"repo_path", top}, {"fingerprint", "0123"}}.dump(), "16 lowercase hexadecimal digits"},
      {"/dismiss", json{{"repo_path", top}, {"fingerprint", "0123456789ABCDEF"}}.dump(), "fingerprint"},
      {"/dismiss", json{{"repo_path", top}, {"fingerprint", "0123456789abcdef0"}}.dump(), "fingerprint"},
      {"/dismiss", json{{"repo_path", top}, {"fingerprint", 1234}}.dump(), "\"fingerprint\" must be a string"},
      {"/dismiss", json{{"repo_path", top}}.dump(), "\"fingerprint\" is missing"},
      {"/dismiss", json{{"fingerprint", fingerprint}}.dump(), "\"repo_path\" is missing"},
      {"/dismiss", json{{"repo_path", top}, {"fingerprint", fingerprint}, {"reason", 7}}.dump(), "\"reason\""},
      {"/dismiss", json{{"repo_path", top}, {"fingerprint", fingerprint}, {"reason", std::string(1001, 'a')}}.dump(),
       "longer than 1000 characters"},
      {"/dismiss", json{{"repo_path", notARepository.path().string()}, {"fingerprint", fingerprint}}.dump(),
       "not inside a git repository"},
      {"/dismiss", json{{"repo_path", "relative/folder"}, {"fingerprint", fingerprint}}.dump(), "absolute path"},
      {"/dismiss", "{\"repo_path\": ", "not valid JSON"},
      {"/dismiss", "[]", "must be a JSON object"},
      {"/undismiss", json{{"repo_path", top}, {"fingerprint", "xyz"}}.dump(), "fingerprint"},
      {"/undismiss", json{{"repo_path", notARepository.path().string()}, {"fingerprint", fingerprint}}.dump(),
       "not inside a git repository"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.body);
    const auto response = api->handle("POST", c.path, c.body);
    EXPECT_EQ(response.status, 400) << response.body.dump();
    // A reply without "error" gives an empty string here and fails the check instead of throwing.
    EXPECT_NE(response.body.value("error", "").find(c.error), std::string::npos) << response.body.dump();
  }
  // Must come before the valid dismissal below, which creates this folder.
  EXPECT_FALSE(std::filesystem::exists(fixture.repo / ".git/kestrelwood"));
  // The path is known but takes no GET, hence 405 and not 404.
  EXPECT_EQ(api->handle("GET", "/dismiss", "").status, 405);

  // The bound counts characters, not bytes: 1,000 two-byte letters are taken.
  std::string letters;
  // Each letter is two bytes in UTF-8, so the reason is 2,000 bytes long but exactly at the limit
  // of 1,000 characters; the 1,001 letters in the table were one too many.
  for (int i = 0; i < 1000; ++i) letters += "é";
  EXPECT_EQ(dismiss(fingerprint, letters), (json{{"dismissed", true}}));
  const json stored = json::parse(testing::readWholeFile(fixture.dismissalFile()));
  EXPECT_EQ(stored["dismissed"][0]["reason"], letters);
  // No review was run in this test, so the fingerprint is accepted on its form alone and the rule
  // is stored empty.
  EXPECT_EQ(stored["dismissed"][0]["rule"], "") << "no stored review names it";
}

}  // namespace
}  // namespace kestrelwood::api
