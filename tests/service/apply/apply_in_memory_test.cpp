// The apply layer on the file-system unit's in-memory twin: what a disk
// cannot easily be made to do (fill up mid-write) and a tree reshaped
// between the review and the apply.
#include <gtest/gtest.h>

#include <cerrno>

#include "service/core/apply/apply_suggestion.hpp"
#include "service/core/files/memory_tree.hpp"

namespace kestrelwood::apply {
namespace {

review::Fix openToPrivate() {
  return {.startLine = 2, .originalLines = {"  acl = \"public-read\""}, .replacementLines = {"  acl = \"private\""}};
}

TEST(ApplyInMemory, ReplacesTheLinesKeepingLineEndingsAndMode) {
  files::MemoryTree tree;
  tree.addFile("infra/main.tf", "resource \"aws_s3_bucket\" \"b\" {\r\n  acl = \"public-read\"\r\n}\r\n", 0640);

  const auto outcome = applyFixIn(tree, "infra/main.tf", openToPrivate());

  EXPECT_TRUE(outcome.success) << outcome.message;
  EXPECT_EQ(outcome.message, "Applied the fix to infra/main.tf at line 2.");
  EXPECT_EQ(tree.contents("infra/main.tf"), "resource \"aws_s3_bucket\" \"b\" {\r\n  acl = \"private\"\r\n}\r\n");
  EXPECT_EQ(tree.permissions("infra/main.tf"), 0640u);
}

TEST(ApplyInMemory, AFullDiskLeavesTheFileAsItWasAndSaysSo) {
  files::MemoryTree tree;
  const std::string before = "resource \"aws_s3_bucket\" \"b\" {\n  acl = \"public-read\"\n}\n";
  tree.addFile("main.tf", before);
  tree.failWrites(ENOSPC);

  const auto outcome = applyFixIn(tree, "main.tf", openToPrivate());

  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(outcome.message, "The fix could not be written to main.tf: write: No space left on device.");
  EXPECT_EQ(tree.contents("main.tf"), before);
  EXPECT_EQ(tree.names(""), std::vector<std::string>{"main.tf"});
}

TEST(ApplyInMemory, AFolderTurnedIntoALinkSinceTheReviewIsRefused) {
  files::MemoryTree tree;
  tree.addLink("infra", "/etc");

  const auto outcome = applyFixIn(tree, "infra/main.tf", openToPrivate());

  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(outcome.message,
            "The path goes through a symbolic link (infra), and a fix is never written through a link: infra/main.tf");
}

}  // namespace
}  // namespace kestrelwood::apply
