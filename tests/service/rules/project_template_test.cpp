// Which templates a change is reviewed with: named by the request, or
// detected from the changed files.
#include "service/core/review/project_template.hpp"

#include <gtest/gtest.h>

#include "tests/service/rules/rules_test_support.hpp"

using namespace kestrelwood;
using namespace kestrelwood::testing;

namespace {

constexpr const char* kPlaybook = "---\n# site\n- name: Web servers\n  hosts: web\n  tasks: []\n";

TEST(ProjectTemplate, RecognisesTerraformAndAnsibleFiles) {
  struct Case {
    std::string path;
    std::string text;
    bool terraform;
    bool ansible;
  };
  const std::vector<Case> cases = {
      {"main.tf", "", true, false},
      {"infra/network.TF", "", true, false},
      {"stack.tf.json", "{}", true, false},
      {"prod.tfvars", "", true, false},
      {"main.tf.bak", "", false, false},
      {"roles/web/tasks/main.yml", "- debug: msg=x\n", false, true},
      {"roles/web/handlers/main.yaml", "", false, true},
      {"roles/web/defaults/main.yml", "port: 80\n", false, true},
      {"roles/web/templates/app.yml", "port: 80\n", false, false},
      {"deploy/tasks/install.yml", "", false, true},
      {"playbooks/site.yml", "", false, true},
      {"site.yml", kPlaybook, false, true},
      {"site.yml", "-\n  hosts: all\n", false, true},
      {"deploy.yml", "- import_playbook: web.yml\n", false, true},
      {"site.yml", "- name: x\n  nested:\n    hosts: all\n", false, false},
      {".github/workflows/ci.yml", "on: push\njobs: {}\n", false, false},
      {"list.yaml", "- one\n- two\n", false, false},
      {"tasks/readme.md", "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(review::isTerraformFile(c.path), c.terraform);
    EXPECT_EQ(review::isAnsibleFile(c.path, c.text), c.ansible);
  }
}

TEST(ProjectTemplate, DetectsFromTheChangedFiles) {
  const auto detect = [](std::vector<repository::FileChange> files) {
    return review::describeTemplates(review::detectTemplates(changeOf(std::move(files))));
  };
  EXPECT_EQ(detect({addedFile("app.py", "x = 1\n")}), "generic");
  EXPECT_EQ(detect({addedFile("app.py", "x = 1\n"), addedFile("main.tf", "")}), "terraform");
  EXPECT_EQ(detect({addedFile("site.yml", kPlaybook)}), "ansible");
  EXPECT_EQ(detect({addedFile("main.tf", ""), addedFile("site.yml", kPlaybook)}), "terraform and ansible");
  EXPECT_EQ(detect({}), "generic");
}

TEST(ProjectTemplate, ParsesTheRequestedProjectType) {
  EXPECT_EQ(review::describeTemplates(review::parseProjectType("terraform").value()), "terraform");
  EXPECT_EQ(review::describeTemplates(review::parseProjectType("ansible").value()), "ansible");
  EXPECT_TRUE(review::parseProjectType("generic").value().generic());
  for (const char* word : {"", "auto", "Terraform", "terraform ", "kubernetes"})
    EXPECT_FALSE(review::parseProjectType(word)) << word;
}

}  // namespace
