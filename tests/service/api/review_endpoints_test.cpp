// A review of a real repository through the endpoints, as the page asks for
// it: the suggestion the offline rules make, the summary, the fix applied by
// a later request, and the failures the page turns into its error line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "service/core/api/review_service_api.hpp"
#include "service/core/review_error.hpp"
#include "tests/service/git_fixture.hpp"
#include "tests/service/security_group_samples.hpp"

namespace kestrelwood::api {
namespace {

using nlohmann::json;
using testing::GitFixture;

/// "main" with a closed security group; the checked-out "feature" opens SSH.
struct ReviewRepository {
  ReviewRepository() {
    repo.write("main.tf", testing::kClosedSecurityGroup);
    repo.write("README.md", "web\n");
    repo.commitAll("web");
    repo.git({"checkout", "-q", "-b", "feature"});
    repo.write("main.tf", testing::kOpenSshSecurityGroup);
    repo.commitAll("ssh");
  }
  GitFixture repo;
};

json post(ServiceApi& api, const std::string& path, const json& body, int expectedStatus = 200) {
  const auto response = api.handle("POST", path, body.dump());
  EXPECT_EQ(response.status, expectedStatus) << path << " " << response.body.dump();
  return response.body;
}

const json* findSuggestion(const json& result, const std::string& file, int line) {
  for (const auto& suggestion : result["suggestions"]) {
    if (suggestion.value("file", "") == file && suggestion.value("line", 0) == line) return &suggestion;
  }
  return nullptr;
}

TEST(ServiceReview, ValidatesListsReviewsAndAppliesTheFix) {
  ReviewRepository fixture;
  const auto api = makeReviewServiceApi();
  const std::string top = fixture.repo.top();

  EXPECT_EQ(post(*api, "/validate-repo", {{"path", top}}),
            (json{{"path", top}, {"current_branch", "feature"}, {"is_dirty", false}}));
  EXPECT_EQ(post(*api, "/branches", {{"path", top}}),
            json::parse(R"([{"name":"feature","is_current":true},{"name":"main","is_current":false}])"));

  const json result = post(*api, "/review",
                           {{"path", top}, {"base_branch", "main"}, {"target_branch", "feature"}, {"project_type", "terraform"}});
  const std::string summary = result["summary"];
  for (const char* part : {"Reviewed 1 file (+7 −0 lines) of feature since its merge base with main",
                           "Kestrelwood rules (offline)", "terraform template."}) {
    EXPECT_NE(summary.find(part), std::string::npos) << part << " in " << summary;
  }
  const json* open = findSuggestion(result, "main.tf", testing::kOpenCidrLine);
  ASSERT_NE(open, nullptr) << result.dump(2);
  EXPECT_EQ((*open)["severity"], "high");

  const json apply = {{"repo_path", top + "/"},
                      {"file_path", "main.tf"},
                      {"line_number", testing::kOpenCidrLine},
                      {"suggestion", (*open)["message"]},
                      {"original_line", nullptr}};
  const json first = post(*api, "/apply-suggestion", apply);
  EXPECT_EQ(first["success"], true) << first.dump();
  std::string expected = testing::kOpenSshSecurityGroup;
  expected.replace(expected.find("0.0.0.0/0"), 9, "10.0.0.0/8");
  EXPECT_EQ(fixture.repo.read("main.tf"), expected);

  const json second = post(*api, "/apply-suggestion", apply);
  EXPECT_EQ(second["success"], true);
  EXPECT_NE(second["message"].get<std::string>().find("already"), std::string::npos) << second.dump();
  EXPECT_EQ(fixture.repo.read("main.tf"), expected);

  // A fix this run did not produce is refused with status 200.
  json other = apply;
  other["suggestion"] = "**Something else**";
  const json refused = post(*api, "/apply-suggestion", other);
  EXPECT_EQ(refused["success"], false);
  EXPECT_NE(refused["message"].get<std::string>().find("by hand"), std::string::npos) << refused.dump();
}

TEST(ServiceReview, AutoDetectionNamesTheTemplateItChose) {
  ReviewRepository fixture;
  const json result = post(*makeReviewServiceApi(), "/review", {{"path", fixture.repo.top()}, {"base_branch", "main"}});
  EXPECT_NE(result["summary"].get<std::string>().find("terraform template (detected from the changed files)"),
            std::string::npos)
      << result["summary"];
  EXPECT_NE(findSuggestion(result, "main.tf", testing::kOpenCidrLine), nullptr);
}

TEST(ServiceReview, TheSummarySaysWhatWasLeftOutAndWhy) {
  ReviewRepository fixture;
  fixture.repo.write("package-lock.json", "{}\n");
  fixture.repo.write("logo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11));
  fixture.repo.write("notes.txt", "TODO: write the notes\n");  // untracked, on the checked-out branch
  const json result = post(*makeReviewServiceApi(), "/review", {{"path", fixture.repo.top()}, {"base_branch", "main"}});
  const std::string summary = result["summary"];
  for (const char* part : {"Reviewed 2 files (+8 −0 lines)", "uncommitted and untracked changes included",
                           "Not reviewed: 2 files (1 binary and 1 lock file)."}) {
    EXPECT_NE(summary.find(part), std::string::npos) << part << " in " << summary;
  }
  EXPECT_NE(findSuggestion(result, "notes.txt", 1), nullptr) << result.dump(2);
}

TEST(ServiceReview, RequestsThatCannotBeReviewedAre400WithASentence) {
  ReviewRepository fixture;
  const auto api = makeReviewServiceApi();
  const std::string top = fixture.repo.top();
  struct Case {
    json request;
    const char* sentencePart;
  } cases[] = {
      {{{"path", top}, {"base_branch", "release"}}, "release"},
      {{{"path", top}, {"base_branch", "main"}, {"target_branch", "nowhere"}}, "nowhere"},
      {{{"path", top + "/missing"}, {"base_branch", "main"}}, "does not exist"},
  };
  for (const auto& c : cases) {
    const json body = post(*api, "/review", c.request, 400);
    EXPECT_NE(body["error"].get<std::string>().find(c.sentencePart), std::string::npos) << body.dump();
  }

  fixture.repo.git({"branch", "-q", "-m", "main", "trunk"});
  const json noMain = post(*api, "/review", {{"path", top}, {"base_branch", "main"}}, 400);
  EXPECT_NE(noMain["error"].get<std::string>().find("base branch"), std::string::npos) << noMain.dump();
}

/// A reviewer that always fails, as an unreachable model would.
class FailingProvider final : public review::Provider {
 public:
  std::string type() const override { return "broken"; }
  std::string name() const override { return "Broken reviewer"; }
  bool available() const override { return true; }
  review::ProviderResult review(const review::ReviewInput&) override {
    throw review::ReviewError(review::ErrorKind::ProviderFailure, "broken: the model did not answer");
  }
};

TEST(ServiceReview, AProviderFailureIs500WithItsReason) {
  ReviewRepository fixture;
  std::vector<std::unique_ptr<review::Provider>> providers;
  providers.push_back(std::make_unique<FailingProvider>());
  const auto api = makeReviewServiceApi(std::move(providers));
  const json body = post(*api, "/review", {{"path", fixture.repo.top()}, {"base_branch", "main"}}, 500);
  EXPECT_EQ(body["error"], "broken: the model did not answer");
}

}  // namespace
}  // namespace kestrelwood::api
