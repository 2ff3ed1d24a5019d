// The fixes of Terraform findings for settings a new resource lacks, applied
// through the endpoints the page uses: a review of a real repository, then
// /apply-suggestion with what the page sends, then the file on disk.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "service/core/api/review_service_api.hpp"
#include "tests/service/git_fixture.hpp"

namespace kestrelwood::api {
namespace {

using nlohmann::json;
using testing::GitFixture;

constexpr const char* kNewInstance =
    "resource \"aws_instance\" \"web\" {\n"
    "  ami           = \"ami-0abcdef1234567890\"\n"
    "  instance_type = \"t3.micro\"\n"
    "}\n";

json post(ServiceApi& api, const std::string& path, const json& body) {
  const auto response = api.handle("POST", path, body.dump());
  EXPECT_EQ(response.status, 200) << path << " " << response.body.dump();
  return response.body;
}

/// The message of the suggestion on `line` whose title line names `rule`.
std::string messageOf(const json& review, int line, const std::string& rule) {
  for (const auto& suggestion : review["suggestions"]) {
    const std::string message = suggestion.value("message", "");
    if (suggestion.value("line", 0) == line && message.find("(" + rule + ")**") != std::string::npos) return message;
  }
  ADD_FAILURE() << "no " << rule << " on line " << line << " in " << review.dump(2);
  return {};
}

TEST(TerraformFixApply, FixesForMissingSettingsApplyThroughTheEndpoint) {
  GitFixture repo;
  repo.write("README.md", "infra\n");
  repo.commitAll("start");
  repo.git({"checkout", "-q", "-b", "feature"});
  repo.write("ec2.tf", kNewInstance);
  repo.commitAll("instance");

  const auto api = makeReviewServiceApi();
  const json review = post(*api, "/review",
                           {{"path", repo.top()},
                            {"base_branch", "main"},
                            {"target_branch", "feature"},
                            {"project_type", "terraform"}});
  const auto metadata = messageOf(review, 1, "aws-instance-imdsv1");
  const auto encryption = messageOf(review, 1, "aws-instance-volume-not-encrypted");
  ASSERT_FALSE(metadata.empty());
  ASSERT_FALSE(encryption.empty());

  const auto apply = [&](const std::string& message) {
    return post(*api, "/apply-suggestion",
                {{"repo_path", repo.top()},
                 {"file_path", "ec2.tf"},
                 {"line_number", 1},
                 {"suggestion", message},
                 {"original_line", nullptr}});
  };
  const json first = apply(metadata);
  EXPECT_EQ(first["success"], true) << first.dump();
  EXPECT_EQ(repo.read("ec2.tf"),
            "resource \"aws_instance\" \"web\" {\n"
            "  metadata_options {\n"
            "    http_tokens = \"required\"\n"
            "  }\n"
            "  ami           = \"ami-0abcdef1234567890\"\n"
            "  instance_type = \"t3.micro\"\n"
            "}\n");

  // The second fix was made for the file before the first: it still applies,
  // because it replaces the header line by its content.
  const json second = apply(encryption);
  EXPECT_EQ(second["success"], true) << second.dump();
  EXPECT_EQ(repo.read("ec2.tf"),
            "resource \"aws_instance\" \"web\" {\n"
            "  root_block_device {\n"
            "    encrypted = true\n"
            "  }\n"
            "  metadata_options {\n"
            "    http_tokens = \"required\"\n"
            "  }\n"
            "  ami           = \"ami-0abcdef1234567890\"\n"
            "  instance_type = \"t3.micro\"\n"
            "}\n");
}

}  // namespace
}  // namespace kestrelwood::api
