#include "service/providers/model/prompt_plan.hpp"

#include <gtest/gtest.h>

#include "tests/service/change_builder.hpp"

namespace kestrelwood::providers {
namespace {

using testing::fileChangeOf;

repository::ChangeSet changeOf(std::vector<repository::FileChange> files) {
  repository::ChangeSet changes;
  changes.workTree = "/tmp/repo";
  changes.files = std::move(files);
  return changes;
}

TEST(PromptPlan, ShowsEachFileWithNewLineNumbersOnAddedAndContextLines) {
  auto file = fileChangeOf("src/app.py", {{false, "import os"}, {true, "print(os.getcwd())"}, {false, "x = 1"}});
  // A removed line between the two context lines.
  repository::DiffLine removed;
  removed.kind = repository::LineKind::Removed;
  file.hunks[0].lines.insert(file.hunks[0].lines.begin() + 2, removed);
  repository::attachLineTexts(file, {"import os", "print(os.getcwd())", "old_call()", "x = 1"});
  const auto changes = changeOf({file});

  const auto block = renderFileBlock(changes.files[0], rules::secretsInChange(changes));
  EXPECT_EQ(block,
            "### File: src/app.py\n"
            "@@ -1,2 +1,3 @@\n"
            "     1   import os\n"
            "     2 + print(os.getcwd())\n"
            "       - old_call()\n"
            "     3   x = 1\n\n");
}

TEST(PromptPlan, MasksEverySecretTheOfflineRulesKnowAndItsOtherOccurrences) {
  const std::string key = "AKIA" "Z7QRSTUVWXYZ2345";
  const std::string keyLine = "aws_access_key_id = \"" + key + "\"";
  const std::string reuse = "echo " + key;  // no keyword: masked because the value is known
  const auto changes = changeOf({
      fileChangeOf("deploy/id_rsa", {{true, "-----BEGIN RSA PRIVATE KEY-----"},
                                     {true, "MIIEowIBAAKCAQEAx4bGx0Ztn2dMl0dXGnJ2"},
                                     {true, "kP9a8uYcLQpq3Zl1Y2hXbWVhc3VyZWQ"},
                                     {true, "-----END RSA PRIVATE KEY-----"}}),
      fileChangeOf("main.tf", {{true, keyLine}, {false, "# unchanged"}}),
      fileChangeOf("run.sh", {{true, reuse}}),
  });
  const auto plan = planPrompts(changes, {});
  ASSERT_EQ(plan.batches.size(), 1u);
  const auto& prompt = plan.batches[0].content;
  EXPECT_EQ(prompt.find(key), std::string::npos) << prompt;
  EXPECT_EQ(prompt.find("MIIEowIBAAKCAQEAx4bGx0Ztn2dMl0dXGnJ2"), std::string::npos) << prompt;
  EXPECT_EQ(prompt.find("kP9a8uYcLQpq3Zl1Y2hXbWVhc3VyZWQ"), std::string::npos) << prompt;
  // The line structure survives: numbers and markers are still there.
  EXPECT_NE(prompt.find("     1 + aws_access_key_id = "), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("     2   # unchanged"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("     1 + echo "), std::string::npos) << prompt;
}

/// A file of `lines` added lines of about 100 bytes each (25 tokens).
repository::FileChange bigFile(const std::string& path, int lines) {
  std::vector<std::string> texts;
  for (int i = 0; i < lines; ++i) texts.push_back(path + " line " + std::to_string(i) + std::string(80, 'x'));
  std::vector<testing::ChangeLine> content;
  for (const auto& text : texts) content.push_back({true, text});
  return fileChangeOf(path, content);  // copies the texts
}

TEST(PromptPlan, SplitsALargeChangeOverCallsAndListsWhatDidNotFit) {
  // Six files of about 2,500 tokens each; 6,000 tokens per call fit two
  // each; three calls take all six, two calls leave two out.
  std::vector<repository::FileChange> files;
  for (const char* name : {"a.py", "b.py", "c.py", "d.py", "e.py", "f.py"}) files.push_back(bigFile(name, 100));
  const auto changes = changeOf(std::move(files));

  const auto all = planPrompts(changes, {6000, 3});
  ASSERT_EQ(all.batches.size(), 3u);
  EXPECT_TRUE(all.notReviewed.empty());
  std::size_t shown = 0;
  for (const auto& batch : all.batches) {
    EXPECT_LE(estimateTokens(batch.content), 6000u);
    EXPECT_EQ(batch.files.size(), 2u);
    shown += batch.files.size();
  }
  EXPECT_EQ(shown, 6u);

  const auto cut = planPrompts(changes, {6000, 2});
  EXPECT_EQ(cut.batches.size(), 2u);
  EXPECT_EQ(cut.notReviewed, (std::vector<std::string>{"e.py", "f.py"}));
}

TEST(PromptPlan, CutsAFileLargerThanOneCallAndSaysSo) {
  const auto changes = changeOf({bigFile("huge.py", 400), bigFile("small.py", 2)});
  const auto plan = planPrompts(changes, {2000, 2});
  EXPECT_EQ(plan.partlyReviewed, (std::vector<std::string>{"huge.py"}));
  EXPECT_TRUE(plan.notReviewed.empty());
  std::vector<std::string> shown;
  for (const auto& batch : plan.batches) {
    EXPECT_LE(estimateTokens(batch.content), 2000u);
    shown.insert(shown.end(), batch.files.begin(), batch.files.end());
  }
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"huge.py", "small.py"}));
}

TEST(PromptPlan, InstructionsFollowTheTemplate) {
  const auto terraform = reviewInstructions({true, false});
  const auto ansible = reviewInstructions({false, true});
  const auto generic = reviewInstructions({});
  EXPECT_NE(terraform.find("Terraform"), std::string::npos);
  EXPECT_EQ(terraform.find("Ansible:"), std::string::npos);
  EXPECT_NE(ansible.find("changed_when"), std::string::npos);
  EXPECT_NE(generic.find("- Code:"), std::string::npos);
  for (const auto& text : {terraform, ansible, generic}) {
    for (const char* field : {"\"findings\"", "\"start_line\"", "\"existing_lines\"", "\"improved_lines\"", "\"severity\""})
      EXPECT_NE(text.find(field), std::string::npos) << field;
  }
}

}  // namespace
}  // namespace kestrelwood::providers
