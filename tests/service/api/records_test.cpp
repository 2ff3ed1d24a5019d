// A body that is not the record gets 400 and a sentence naming what is wrong;
// unknown paths and wrong methods get 404 and 405.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "service/core/api/review_service_api.hpp"

namespace kestrelwood::api {
namespace {

struct BadBody {
  const char* path;
  const char* body;
  const char* sentencePart;
};

TEST(ServiceRecords, BodiesThatAreNotTheRecordAre400WithTheFieldNamed) {
  const BadBody cases[] = {
      {"/validate-repo", "not json", "not valid JSON"},
      {"/validate-repo", "[\"/tmp\"]", "JSON object"},
      {"/validate-repo", "{}", "\"path\" is missing"},
      {"/branches", "{\"path\": 7}", "\"path\" must be a string"},
      {"/review", "{\"path\": \"/tmp\"}", "\"base_branch\" is missing"},
      {"/review", "{\"path\": \"/tmp\", \"base_branch\": \"main\", \"ai_provider\": true}", "\"ai_provider\" must be a string"},
      {"/review", "{\"path\": \"/tmp\", \"base_branch\": \"main\", \"project_type\": \"cobol\"}", "Unknown review template"},
      {"/review", "{\"path\": \"/tmp\", \"base_branch\": \"main\", \"ai_provider\": \"nobody\"}", "Unknown AI provider"},
      {"/apply-suggestion", "{\"repo_path\": \"/tmp\", \"file_path\": \"a\", \"line_number\": \"3\", \"suggestion\": \"s\"}",
       "\"line_number\" must be a whole number"},
      {"/apply-suggestion", "{\"repo_path\": \"/tmp\", \"file_path\": \"a\", \"line_number\": 2.5, \"suggestion\": \"s\"}",
       "\"line_number\" must be a whole number"},
      {"/apply-suggestion", "{\"repo_path\": \"/tmp\", \"file_path\": \"a\", \"line_number\": 3}", "\"suggestion\" is missing"},
      // C calls would stop at the NUL and act on "/tmp", a path the client did not send.
      {"/validate-repo", "{\"path\": \"/tmp\\u0000/elsewhere\"}", "\"path\" holds a NUL character"},
      {"/branches", "{\"path\": \"/tmp\\u0000\"}", "\"path\" holds a NUL character"},
      {"/review", "{\"path\": \"/tmp\\u0000x\", \"base_branch\": \"main\"}", "\"path\" holds a NUL character"},
      {"/apply-suggestion",
       "{\"repo_path\": \"/tmp\", \"file_path\": \"a\\u0000b\", \"line_number\": 3, \"suggestion\": \"s\"}",
       "\"file_path\" holds a NUL character"},
  };
  const auto api = makeReviewServiceApi();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.body);
    const auto response = api->handle("POST", c.path, c.body);
    EXPECT_EQ(response.status, 400);
    ASSERT_TRUE(response.body.contains("error"));
    EXPECT_NE(response.body["error"].get<std::string>().find(c.sentencePart), std::string::npos) << response.body.dump();
  }
}

TEST(ServiceRecords, AMalformedApplyCarriesItsSentenceAsMessage) {
  // The page shows the `message` of a failed apply's body.
  const auto response = makeReviewServiceApi()->handle("POST", "/apply-suggestion", "{}");
  EXPECT_EQ(response.status, 400);
  EXPECT_EQ(response.body["success"], false);
  EXPECT_EQ(response.body["message"], "The field \"repo_path\" is missing.");
}

TEST(ServiceRecords, AnApplyForNoLineOfAFileIsRefusedWithASentenceNotA400) {
  // A well-formed record: the apply answers it, and refuses.
  const auto api = makeReviewServiceApi();
  for (const char* line : {"-1", "0", "-99999999999", "99999999999", "1e12"}) {
    SCOPED_TRACE(line);
    const auto response = api->handle(
        "POST", "/apply-suggestion",
        std::string("{\"repo_path\": \"/tmp\", \"file_path\": \"a\", \"line_number\": ") + line + ", \"suggestion\": \"s\"}");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body["success"], false);
    EXPECT_FALSE(response.body["message"].get<std::string>().empty());
  }
}

TEST(ServiceRecords, UnknownPathsAndWrongMethods) {
  const auto api = makeReviewServiceApi();
  EXPECT_EQ(api->handle("GET", "/nothing", "").status, 404);
  EXPECT_EQ(api->handle("POST", "/health", "{}").status, 405);
  EXPECT_EQ(api->handle("GET", "/review", "").status, 405);
}

TEST(ServiceRecords, HealthAndProvidersNameTheOfflineReviewerAsDefault) {
  const auto api = makeReviewServiceApi();
  EXPECT_EQ(api->handle("GET", "/health", "").status, 200);
  const auto providers = api->handle("GET", "/providers", "");
  ASSERT_EQ(providers.status, 200);
  EXPECT_EQ(providers.body["default_provider"], "local");
  ASSERT_EQ(providers.body["providers"].size(), 1u);
  EXPECT_EQ(providers.body["providers"][0],
            (nlohmann::json{{"provider_type", "local"}, {"name", "Kestrelwood rules (offline)"}, {"available", true}}));
}

}  // namespace
}  // namespace kestrelwood::api
