// The AI reviewers' extra instructions: the sources in order, path
// instructions only with the files they match, the AGENTS.md section,
// masking, and the 8,000-character bound with its note.
#include "service/core/settings/review_guidelines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/core/settings/settings_reader.hpp"

namespace kestrelwood::settings {
namespace {

const RepositorySettings kSettings = parseRepositorySettings(
    "instructions: Prefer small functions.\n"
    "path_instructions:\n"
    "  - path: src/db/**\n"
    "    instructions: Every query is parameterised.\n"
    "  - path: '*.tf'\n"
    "    instructions: Tag every resource.\n");

const std::string kAgents =
    "# Agents\n"
    "Build with make.\n"
    "## Review guidelines\n"
    "- Flag blocking calls on the event loop.\n"
    "```md\n"
    "## Not a heading inside a fence\n"
    "```\n"
    "### Details\n"
    "Nested headings stay in the section.\n"
    "## Release\n"
    "Tag from main.\n";

TEST(ReviewGuidelines, GathersTheSourcesInOrderWithPathInstructionsOnlyForMatchingFiles) {
  const std::vector<std::string> paths = {"src/db/query.c", "README.md"};
  const std::vector<repository::SettingsFile> files = {{"AGENTS.md", kAgents}, {"REVIEW.md", "Be brief.\n"}};
  const auto guidelines = buildReviewGuidelines(kSettings, paths, files, {});
  EXPECT_EQ(guidelines.text,
            "Instructions of the repository (.kestrelwood.yml):\n"
            "Prefer small functions.\n\n"
            "For the files matching src/db/** (.kestrelwood.yml):\n"
            "Every query is parameterised.\n\n"
            "Review guidelines (AGENTS.md):\n"
            "- Flag blocking calls on the event loop.\n"
            "```md\n"
            "## Not a heading inside a fence\n"
            "```\n"
            "### Details\n"
            "Nested headings stay in the section.\n\n"
            "Review guidelines (REVIEW.md):\n"
            "Be brief.");
  EXPECT_TRUE(guidelines.notes.empty());

  const std::vector<std::string> terraformOnly = {"main.tf"};
  const auto other = buildReviewGuidelines(kSettings, terraformOnly, {}, {});
  EXPECT_EQ(other.text.find("src/db/**"), std::string::npos);
  EXPECT_NE(other.text.find("Tag every resource."), std::string::npos);
}

TEST(ReviewGuidelines, TheAgentsSectionEndsAtAHeadingOfTheSameOrAHigherLevel) {
  EXPECT_EQ(reviewGuidelinesSection("# Review Guidelines #\nA\n## Sub\nB\n# Next\nC\n"), "A\n## Sub\nB\n");
  EXPECT_EQ(reviewGuidelinesSection("## Review guidelines\nonly\n"), "only\n");
  EXPECT_EQ(reviewGuidelinesSection("## Reviewing guidelines\nA\n"), std::nullopt);
  EXPECT_EQ(reviewGuidelinesSection("```\n## Review guidelines\n```\nA\n"), std::nullopt);
  // An AGENTS.md without the section adds nothing.
  const std::vector<repository::SettingsFile> files = {{"AGENTS.md", "# Agents\nBuild with make.\n"}};
  EXPECT_EQ(buildReviewGuidelines({}, {}, files, {}).text, "");
}

TEST(ReviewGuidelines, SecretsAreMaskedLikeTheChange) {
  const std::vector<repository::SettingsFile> files = {
      {"REVIEW.md", "The staging key AKIAIOSFODNN7REALKEY may appear.\nAlso zq8Hv3TnW2pLx9Rk.\n"}};
  rules::KnownSecrets known;
  known.add("zq8Hv3TnW2pLx9Rk");
  const auto text = buildReviewGuidelines({}, {}, files, known).text;
  EXPECT_EQ(text.find("AKIAIOSFODNN7REALKEY"), std::string::npos) << text;
  EXPECT_EQ(text.find("zq8Hv3TnW2pLx9Rk"), std::string::npos) << text;
  EXPECT_NE(text.find("The staging key"), std::string::npos) << text;
}

TEST(ReviewGuidelines, BoundedTo8000CharactersAndTheNoteNamesWhatWasCut) {
  // Two-byte characters: the bound counts characters, not bytes.
  std::string longInstructions;
  for (int i = 0; i < 70; ++i) longInstructions += std::string(99, 'e') + "é\n";  // 7,000 characters
  std::string review;
  for (int i = 0; i < 30; ++i) review += "Rule " + std::to_string(i) + ": " + std::string(80, 'r') + "\n";
  const auto settings = parseRepositorySettings("instructions: |\n  " + [&] {
    std::string indented;
    for (std::size_t at = 0; at < longInstructions.size(); ++at) {
      indented += longInstructions[at];
      if (longInstructions[at] == '\n' && at + 1 < longInstructions.size()) indented += "  ";
    }
    return indented;
  }() + "path_instructions:\n  - {path: '*.c', instructions: Check every malloc.}\n");
  const std::vector<std::string> paths = {"a.c"};
  const std::vector<repository::SettingsFile> files = {{"REVIEW.md", review}};

  const auto guidelines = buildReviewGuidelines(settings, paths, files, {});
  std::size_t characters = 0;
  for (const char c : guidelines.text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  EXPECT_LE(characters, kMaxGuidelineCharacters);
  EXPECT_GT(characters, kMaxGuidelineCharacters - 200);
  EXPECT_NE(guidelines.text.find("Check every malloc."), std::string::npos);
  // REVIEW.md is cut at a line's end and marked.
  EXPECT_NE(guidelines.text.find("Rule 0: "), std::string::npos);
  EXPECT_EQ(guidelines.text.find("Rule 29: "), std::string::npos);
  EXPECT_TRUE(guidelines.text.ends_with("r\n[…]")) << guidelines.text.substr(guidelines.text.size() - 40);
  EXPECT_EQ(guidelines.notes,
            std::vector<std::string>{"The repository's review guidelines were cut to 8,000 characters: REVIEW.md shortened."});

  // With no room left worth shortening into, a source is left out whole.
  const std::vector<repository::SettingsFile> both = {{"AGENTS.md", "## Review guidelines\n" + review}, {"REVIEW.md", review}};
  const auto crowded = buildReviewGuidelines(settings, paths, both, {});
  EXPECT_EQ(crowded.notes, std::vector<std::string>{"The repository's review guidelines were cut to 8,000 characters: the "
                                                    "review guidelines of AGENTS.md shortened; REVIEW.md left out."});
}

TEST(ReviewGuidelines, ATooLargeGuidelinesFileIsNamedInANote) {
  const std::vector<repository::SettingsFile> files = {{"REVIEW.md", "", true}};
  const auto guidelines = buildReviewGuidelines({}, {}, files, {});
  EXPECT_EQ(guidelines.text, "");
  EXPECT_EQ(guidelines.notes,
            std::vector<std::string>{"The review guidelines of REVIEW.md were not read: the file is larger than 64 KiB."});
}

}  // namespace
}  // namespace kestrelwood::settings
