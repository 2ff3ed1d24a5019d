// The history as the page reaches it through the API, over real
// repositories reviewed by the offline rules: the second review of a
// branch says what changed, the stored reviews are listed and reopened,
// and their fixes apply after a restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "service/core/api/query_string.hpp"
#include "service/core/api/review_service_api.hpp"
#include "service/core/rules/local_provider.hpp"
#include "tests/service/git_fixture.hpp"
#include "tests/service/security_group_samples.hpp"
#include "tests/shell/temp_dir.hpp"

namespace kestrelwood::api {
namespace {

using nlohmann::json;
using testing::GitFixture;

std::unique_ptr<ServiceApi> serviceStoringIn(const std::string& folder) {
  std::vector<std::unique_ptr<review::Provider>> providers;
  providers.push_back(rules::makeLocalProvider());
  return makeReviewServiceApi(std::move(providers), {}, folder);
}

json call(ServiceApi& api, const std::string& method, const std::string& target, const json& body = nullptr,
          int expectedStatus = 200) {
  const auto response = api.handle(method, target, body.is_null() ? "" : body.dump());
  EXPECT_EQ(response.status, expectedStatus) << method << " " << target << " " << response.body.dump();
  return response.body;
}

json reviewFeature(ServiceApi& api, const std::string& top) {
  return call(api, "POST", "/review", {{"path", top}, {"base_branch", "main"}, {"target_branch", "feature"}});
}

/// Percent-escapes every byte but letters and digits, as encodeURIComponent would.
std::string encoded(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if (std::isalnum(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

const json* suggestionAt(const json& result, const std::string& file, int line) {
  for (const auto& s : result["suggestions"]) {
    if (s.value("file", "") == file && s.value("line", 0) == line) return &s;
  }
  return nullptr;
}

/// "feature" opens SSH to the world (a finding with a fix) and adds a
/// script with a TODO and a debug print.
struct FeatureRepository {
  FeatureRepository() {
    repo.write("main.tf", testing::kClosedSecurityGroup);
    repo.commitAll("web");
    repo.git({"checkout", "-q", "-b", "feature"});
    repo.write("main.tf", testing::kOpenSshSecurityGroup);
    repo.write("app.js", "// TODO: handle errors\nconsole.log(user);\nexport const ok = 1;\n");
    repo.commitAll("ssh and script");
  }
  GitFixture repo;
};

TEST(ReviewHistory, TheSecondReviewSaysWhatChangedAndBothAreStored) {
  FeatureRepository fixture;
  testing::TempDir state;
  const auto api = serviceStoringIn(state / "reviews");
  const std::string top = fixture.repo.top();

  const json first = reviewFeature(*api, top);
  ASSERT_GE(first["suggestions"].size(), 3u) << first.dump(2);
  for (const auto& s : first["suggestions"]) EXPECT_EQ(s["is_new"], true) << s.dump();
  EXPECT_EQ(first["summary"].get<std::string>().find("Since the last review"), std::string::npos);
  ASSERT_NE(suggestionAt(first, "app.js", 2), nullptr) << "the debug print";

  // Lines added above the TODO, the debug print removed, a new TODO added.
  fixture.repo.write("app.js", "import x from 'x';\nimport y from 'y';\n// TODO: handle errors\nexport const ok = 1;\n"
                               "// TODO: log the user\n");
  fixture.repo.commitAll("second round");
  const json second = reviewFeature(*api, top);
  const auto remaining = first["suggestions"].size() - 1;
  EXPECT_NE(second["summary"].get<std::string>().find("Since the last review of these branches: 1 new, " +
                                                      std::to_string(remaining) + " remaining, 1 gone."),
            std::string::npos)
      << second["summary"];
  for (const auto& s : second["suggestions"]) {
    const bool newTodo = s.value("file", "") == "app.js" && s.value("line", 0) == 5;
    EXPECT_EQ(s["is_new"], newTodo) << s.dump();
  }

  // Listed newest first for any folder of the working tree, however escaped.
  const json list = call(*api, "GET", "/reviews?repo_path=" + encoded(top + "/"));
  ASSERT_EQ(list["reviews"].size(), 2u) << list.dump(2);
  const json& newest = list["reviews"][0];
  EXPECT_EQ(newest["summary"], second["summary"]);
  EXPECT_EQ(newest["base_branch"], "main");
  EXPECT_EQ(newest["target_branch"], "feature");
  EXPECT_EQ(newest["provider"], "local");
  EXPECT_EQ(newest["counts"]["high"], 1);
  EXPECT_LE(list["reviews"][1]["started_at"].get<std::string>(), newest["started_at"].get<std::string>());
  EXPECT_EQ(call(*api, "GET", "/reviews?repo_path=" + encoded(top + "/.")).dump(), list.dump());

  const json reopened = call(*api, "GET", "/reviews/" + list["reviews"][1]["id"].get<std::string>());
  EXPECT_EQ(reopened["summary"], first["summary"]);
  EXPECT_EQ(reopened["suggestions"], first["suggestions"]);
  EXPECT_EQ(reopened["started_at"], list["reviews"][1]["started_at"]);
}

TEST(ReviewHistory, AStoredReviewsFixAppliesAfterARestartAndIsStillCheckedByContent) {
  FeatureRepository fixture;
  testing::TempDir state;
  const std::string top = fixture.repo.top();
  reviewFeature(*serviceStoringIn(state / "reviews"), top);

  const auto restarted = serviceStoringIn(state / "reviews");
  const json list = call(*restarted, "GET", "/reviews?repo_path=" + encoded(top));
  ASSERT_EQ(list["reviews"].size(), 1u);
  const json stored = call(*restarted, "GET", "/reviews/" + list["reviews"][0]["id"].get<std::string>());
  const json* open = suggestionAt(stored, "main.tf", testing::kOpenCidrLine);
  ASSERT_NE(open, nullptr) << stored.dump(2);
  const json apply = {{"repo_path", top},
                      {"file_path", "main.tf"},
                      {"line_number", testing::kOpenCidrLine},
                      {"suggestion", (*open)["message"]}};

  // The line changed since the review: refused, the file left alone.
  std::string edited = testing::kOpenSshSecurityGroup;
  edited.replace(edited.find("0.0.0.0/0"), 9, "192.0.2.0/24");
  fixture.repo.write("main.tf", edited);
  const json refused = call(*restarted, "POST", "/apply-suggestion", apply);
  EXPECT_EQ(refused["success"], false) << refused.dump();
  EXPECT_EQ(fixture.repo.read("main.tf"), edited);

  fixture.repo.write("main.tf", testing::kOpenSshSecurityGroup);
  const json applied = call(*restarted, "POST", "/apply-suggestion", apply);
  EXPECT_EQ(applied["success"], true) << applied.dump();
  EXPECT_EQ(fixture.repo.read("main.tf").find("0.0.0.0/0"), std::string::npos);
}

TEST(ReviewHistory, NoSecretOfTheChangeIsStoredInTheClear) {
  // A rule with a fix on a line that also holds a token: the message masks
  // it, and the fix (which must hold the line as it is) is not stored.
  const std::string token = "ghp_u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8d";
  GitFixture repo;
  repo.write("README.md", "rules\n");
  repo.commitAll("start");
  repo.git({"checkout", "-q", "-b", "feature"});
  repo.write("sg.tf", "resource \"aws_security_group_rule\" \"r\" {\n  type        = \"ingress\"\n  from_port   = 22\n"
                      "  to_port     = 22\n  cidr_blocks = [\"0.0.0.0/0\"] # " + token + "\n}\n");
  repo.commitAll("rule");
  testing::TempDir state;
  const auto api = serviceStoringIn(state / "reviews");
  const json result = reviewFeature(*api, repo.top());
  const json* open = suggestionAt(result, "sg.tf", 5);
  ASSERT_NE(open, nullptr) << result.dump(2);

  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(state.path())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    EXPECT_EQ(testing::readWholeFile(entry.path()).find(token.substr(4)), std::string::npos) << entry.path();
  }
  EXPECT_EQ(files, 1);
  // This process still remembers the fix itself.
  const json applied = call(*api, "POST", "/apply-suggestion",
                            {{"repo_path", repo.top()}, {"file_path", "sg.tf"}, {"line_number", 5}, {"suggestion", (*open)["message"]}});
  EXPECT_EQ(applied["success"], true) << applied.dump();
}

TEST(QueryString, DecodesTheParameterAsBrowsersEncodeIt) {
  const struct {
    const char* query;
    std::optional<std::string> repoPath;
  } cases[] = {
      {"repo_path=%2Fhome%2Fme%2Fmy%20app", "/home/me/my app"},
      {"repo_path=/home/me/my+app&x=1", "/home/me/my app"},  // URLSearchParams writes a space as '+'
      {"x=1&repo_path=%2Fa%2Bb", "/a+b"},
      {"repo_path=%2", "%2"},  // a broken escape stands for itself
      {"repo_path=%zz%2F", "%zz/"},
      {"repo_path", ""},
      {"repo_pathx=1&xrepo_path=2", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(queryValue(c.query, "repo_path"), c.repoPath) << c.query;
}

TEST(ReviewHistory, UnknownIdsAre404AndAListNeedsItsRepository) {
  testing::TempDir state;
  const auto api = serviceStoringIn(state / "reviews");
  for (const std::string target : {"/reviews/0123456789abcdef0123456789abcdef", "/reviews/..%2F..%2Fetc%2Fpasswd",
                                   "/reviews/0123456789ABCDEF0123456789ABCDEF", "/reviews/1234", "/reviews/"}) {
    const json answer = call(*api, "GET", target, nullptr, 404);
    EXPECT_TRUE(answer["error"].is_string()) << target;
  }
  for (const std::string target : {"/reviews", "/reviews?repo_path=", "/reviews?path=%2Fsrc"}) {
    const json answer = call(*api, "GET", target, nullptr, 400);
    EXPECT_NE(answer["error"].get<std::string>().find("repo_path"), std::string::npos) << target;
  }
  EXPECT_EQ(call(*api, "GET", "/reviews?repo_path=%2Fno%2Fsuch%2Ffolder")["reviews"], json::array());
  EXPECT_EQ(call(*api, "GET", "/health")["features"], json::array({"jobs", "history", "dismiss"}));
  EXPECT_EQ(call(*api, "GET", "/health?probe=1")["status"], "ok") << "a query does not change the route";
}

TEST(ReviewHistory, AReviewThatCannotBeStoredIsAnsweredAllTheSame) {
  FeatureRepository fixture;
  testing::TempDir state;
  state.file("in-the-way");  // the store's folder would have to be made inside a file
  const auto api = serviceStoringIn(state / "in-the-way/reviews");
  const json result = reviewFeature(*api, fixture.repo.top());
  EXPECT_NE(suggestionAt(result, "main.tf", testing::kOpenCidrLine), nullptr) << result.dump(2);
  EXPECT_EQ(call(*api, "GET", "/reviews?repo_path=" + encoded(fixture.repo.top()))["reviews"], json::array());
}

}  // namespace
}  // namespace kestrelwood::api
