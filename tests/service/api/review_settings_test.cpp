// The repository's .kestrelwood.yml in real reviews through the endpoints:
// each key's effect on what the page receives, the fix of a custom rule
// applied by a later request, the settings read from the reviewed version
// only, and every kind of mistake refused with its sentence.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "service/core/api/review_service_api.hpp"
#include "tests/service/bad_settings_samples.hpp"
#include "tests/service/git_fixture.hpp"

namespace kestrelwood::api {
namespace {

using nlohmann::json;
using testing::GitFixture;

const std::string kFocusedTest = "describe('cart', () => {\n  it.only('adds an item', () => {});\n});\n";
const std::string kTodo = "Release notes\nTODO: list the fixes\n";

json post(ServiceApi& api, const std::string& path, const json& body, int expectedStatus = 200) {
  const auto response = api.handle("POST", path, body.dump());
  EXPECT_EQ(response.status, expectedStatus) << path << " " << response.body.dump();
  return response.body;
}

json reviewOf(const GitFixture& repo, const std::string& base, const std::string& target, int expectedStatus = 200) {
  return post(*makeReviewServiceApi(), "/review",
              {{"path", repo.top()}, {"base_branch", base}, {"target_branch", target}}, expectedStatus);
}

/// Each suggestion as "file:line severity category (rule)", the rule read
/// from the message's title.
std::set<std::string> shortForms(const json& result) {
  std::set<std::string> forms;
  for (const auto& suggestion : result["suggestions"]) {
    const std::string message = suggestion["message"];
    const auto open = message.rfind('(', message.find(")**")) + 1;
    forms.insert(suggestion.value("file", "") + ":" + std::to_string(suggestion.value("line", 0)) + " " +
                 suggestion["severity"].get<std::string>() + " " + suggestion["category"].get<std::string>() + " (" +
                 message.substr(open, message.find(")**") - open) + ")");
  }
  return forms;
}

/// "main" with a README; "feature" adds a focused test and a TODO, and the
/// settings of the test case when there are any.
struct FeatureWith {
  explicit FeatureWith(const std::string& settings) {
    repo.write("README.md", "# shop\n");
    repo.commitAll("shop");
    repo.git({"checkout", "-q", "-b", "feature"});
    repo.write("cart.test.js", kFocusedTest);
    repo.write("notes.md", kTodo);
    if (!settings.empty()) repo.write(".kestrelwood.yml", settings);
    repo.commitAll("change");
  }
  json review(int expectedStatus = 200) const { return reviewOf(repo, "main", "feature", expectedStatus); }
  GitFixture repo;
};

TEST(ReviewSettings, EachKeyChangesWhatTheReviewReports) {
  const std::string focused = "cart.test.js:2 medium testing (focused-test)";
  const std::string todo = "notes.md:2 low maintainability (todo-comment)";
  struct Case {
    std::string name;
    std::string settings;
    std::set<std::string> expected;
    std::string summaryPart = "";
  };
  const std::vector<Case> cases = {
      {"no settings", "", {focused, todo}},
      {"ignore", "ignore: ['*.md']\n", {focused}, "Not reviewed: 1 file (1 ignored by .kestrelwood.yml)."},
      // The settings file itself ignored: its settings are still in force.
      {"ignore the settings themselves", "ignore: [.kestrelwood.yml, notes.md]\nmin_severity: medium\n",
       {focused}, "Reviewed 1 file (+3 −0 lines)"},
      {"rules.disable", "rules:\n  disable: [focused-test]\n", {todo}},
      {"rules.severity", "rules:\n  severity:\n    todo-comment: high\n",
       {focused, "notes.md:2 high maintainability (todo-comment)"}},
      {"min_severity", "min_severity: medium\n", {focused}},
      {"min_severity after the severity overrides", "min_severity: high\nrules:\n  severity: {todo-comment: high}\n",
       {"notes.md:2 high maintainability (todo-comment)"}},
      {"custom rules, each on the files it selects",
       "custom_rules:\n"
       "  - id: no-only\n"
       "    title: Focused test\n"
       "    pattern: 'it\\.only\\('\n"
       "    severity: high\n"
       "  - id: release-word\n"
       "    title: Say release\n"
       "    pattern: '(?i)release'\n"
       "    paths: ['*.js']\n",
       {focused, todo, "cart.test.js:2 high maintainability (no-only)"}},
      {"min_severity over custom rules",
       "min_severity: medium\ncustom_rules:\n  - id: notes\n    title: Notes\n    pattern: Release\n    severity: low\n",
       {focused}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json result = FeatureWith(c.settings).review();
    EXPECT_EQ(shortForms(result), c.expected) << result.dump(2);
    if (!c.summaryPart.empty())
      EXPECT_NE(result["summary"].get<std::string>().find(c.summaryPart), std::string::npos) << result["summary"];
  }
}

TEST(ReviewSettings, ACustomFixShowsMaskedAndAppliesTheRealLine) {
  const std::string key = "AKIA" "QWERTYUIOPASDFGH";
  GitFixture repo;
  repo.write("deploy.yml", "name: web\r\n");
  repo.commitAll("web");
  repo.git({"checkout", "-q", "-b", "feature"});
  repo.write("deploy.yml", "name: web\r\naws_key: " + key + "\r\nregion: eu\r\n");
  repo.write(".kestrelwood.yml",
             "custom_rules:\n"
             "  - id: quote-keys\n"
             "    title: Unquoted key\n"
             "    pattern: '^(\\w+_key): ([^\"]+)$'\n"
             "    message: Keys are quoted here.\n"
             "    fix: '\\1: \"\\2\"'\n");
  repo.commitAll("key");

  const auto api = makeReviewServiceApi();
  const json result = post(*api, "/review", {{"path", repo.top()}, {"base_branch", "main"}});
  const json* custom = nullptr;
  for (const auto& suggestion : result["suggestions"]) {
    EXPECT_EQ(suggestion["message"].get<std::string>().find(key), std::string::npos) << suggestion.dump();
    if (suggestion["message"].get<std::string>().find("(quote-keys)") != std::string::npos) custom = &suggestion;
  }
  ASSERT_NE(custom, nullptr) << result.dump(2);
  EXPECT_EQ((*custom)["severity"], "medium");
  EXPECT_EQ((*custom)["category"], "maintainability");
  EXPECT_EQ((*custom)["line"], 2);
  EXPECT_EQ((*custom)["message"],
            "**Unquoted key (quote-keys)**\n\nKeys are quoted here.\n\n"
            "Recommendation: Rewrite the line as the rule's fix does, as below.\n\n"
            "```yaml\naws_key: \"AKIA…\"\n```");

  const json applied = post(*api, "/apply-suggestion",
                            {{"repo_path", repo.top()},
                             {"file_path", "deploy.yml"},
                             {"line_number", 2},
                             {"suggestion", (*custom)["message"]},
                             {"original_line", nullptr}});
  EXPECT_EQ(applied["success"], true) << applied.dump();
  EXPECT_EQ(repo.read("deploy.yml"), "name: web\r\naws_key: \"" + key + "\"\r\nregion: eu\r\n");
}

TEST(ReviewSettings, ACustomRuleWithoutAFixPromisesNone) {
  const json result =
      FeatureWith("custom_rules:\n  - id: no-only\n    title: Focused test\n    pattern: 'it\\.only'\n").review();
  for (const auto& suggestion : result["suggestions"]) {
    if (suggestion["message"].get<std::string>().find("(no-only)") == std::string::npos) continue;
    EXPECT_EQ(suggestion["message"],
              "**Focused test (no-only)**\n\nThe line matches this rule of the repository's .kestrelwood.yml.\n\n"
              "Recommendation: Change the line so that it follows the rule.");
    return;
  }
  ADD_FAILURE() << result.dump(2);
}

TEST(ReviewSettings, OnlyTheReviewedVersionsSettingsCount) {
  // Two branches from one commit, each with a TODO; only "quiet" switches
  // the rule off, and only "broken" has a file that cannot be read.
  GitFixture repo;
  repo.write("README.md", "# shop\n");
  repo.commitAll("shop");
  repo.git({"checkout", "-q", "-b", "quiet"});
  repo.write("a.md", kTodo);
  repo.write(".kestrelwood.yml", "rules:\n  disable: [todo-comment]\n");
  repo.commitAll("quiet");
  repo.git({"checkout", "-q", "-b", "loud", "main"});
  repo.write("b.md", kTodo);
  repo.commitAll("loud");
  repo.git({"checkout", "-q", "-b", "broken", "main"});
  repo.write("c.md", kTodo);
  repo.write(".kestrelwood.yml", "min_severity: [high]\n");
  repo.commitAll("broken");
  repo.git({"checkout", "-q", "main"});

  EXPECT_EQ(shortForms(reviewOf(repo, "loud", "quiet")), std::set<std::string>{});
  EXPECT_EQ(shortForms(reviewOf(repo, "quiet", "loud")),
            std::set<std::string>{"b.md:2 low maintainability (todo-comment)"});
  EXPECT_EQ(shortForms(reviewOf(repo, "broken", "loud")),
            std::set<std::string>{"b.md:2 low maintainability (todo-comment)"});
  EXPECT_NE(reviewOf(repo, "loud", "broken", 400)["error"].get<std::string>().find(".kestrelwood.yml, line 1"),
            std::string::npos);
}

TEST(ReviewSettings, SettingsThatCannotBeReadAre400WithTheirSentence) {
  for (const auto& sample : testing::badSettingsSamples()) {
    SCOPED_TRACE(sample.name);
    EXPECT_EQ(FeatureWith(sample.text).review(400), (json{{"error", sample.sentence}}));
  }
}

}  // namespace
}  // namespace kestrelwood::api
