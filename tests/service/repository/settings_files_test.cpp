// The linters' settings files of the reviewed version: read from the target
// branch's tree, or from the working tree when it is checked out, whether or
// not the change touches them; links, oversized files and FIFOs left out.
#include "service/core/repository/settings_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "service/core/repository/change_loader.hpp"
#include "tests/service/git_fixture.hpp"

namespace kestrelwood::repository {
namespace {

using testing::GitFixture;
using testing::TempDir;

// Checks which settings files loadChangeSet collects into settingsFiles, from a branch's tree or
// from the working tree, and how findSettings then picks one. The repository tests commit a base
// on main, change a feature branch and load with either "feature" or an empty target. settingsOf
// reduces the result to path and text pairs in their stored order, so comparing them checks the
// order too. The last test fills a ChangeSet by hand and needs no repository.
std::vector<std::pair<std::string, std::string>> settingsOf(const ChangeSet& changes) {
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& file : changes.settingsFiles) found.emplace_back(file.path, file.text);
  return found;
}

// One byte over the limit, the smallest size that must count as too large.
const std::string kTooLarge(kMaxSettingsFileBytes + 1, '#');

TEST(SettingsFiles, TheTargetTreesFilesWhetherOrNotTheChangeTouchesThem) {
  GitFixture repo;
  TempDir outside;
  outside.file("rc", "disable=SC2086\n");
  repo.write(".shellcheckrc", "disable=SC2034\n");
  repo.write(".config/ansible-lint.yml", "skip_list: [no-changed-when]\n");
  repo.write(".ansible-lint", kTooLarge);
  // Committed as a link. Its target holds valid settings, so following it would add an entry to
  // the list expected below.
  std::filesystem::create_symlink(outside.path() / "rc", repo.path() / "shellcheckrc");
  repo.write("sub/.yamllint", "extends: default\n");  // not at the top: not the project's
  repo.write("app.yml", "a: 1\n");
  repo.commitAll("base");
  repo.git({"checkout", "-q", "-b", "feature"});
  repo.write("app.yml", "a: 2\n");
  repo.write(".yamllint", "extends: relaxed\n");
  repo.commitAll("feature");
  // The working tree is main's, with other settings: the target's tree counts.
  repo.git({"checkout", "-q", "main"});
  repo.write(".shellcheckrc", "disable=SC1000\n");

  // The first two expected files come from the base commit and are not part of the change;
  // .yamllint exists only on feature. The oversized .ansible-lint, the link and the file under
  // sub/ must be missing.
  const auto changes = loadChangeSet(repo.top(), "main", "feature");
  EXPECT_EQ(settingsOf(changes), (std::vector<std::pair<std::string, std::string>>{
                                     {".config/ansible-lint.yml", "skip_list: [no-changed-when]\n"},
                                     {".shellcheckrc", "disable=SC2034\n"},
                                     {".yamllint", "extends: relaxed\n"}}));
}

TEST(SettingsFiles, TheWorkingTreesFilesWhenTheTargetIsCheckedOutWithoutFollowingLinks) {
  GitFixture repo;
  TempDir outside;
  outside.file("ansible-lint.yml", "skip_list: [no-changed-when]\n");
  repo.write("app.yml", "a: 1\n");
  repo.commitAll("base");
  repo.git({"checkout", "-q", "-b", "feature"});
  repo.write("app.yml", "a: 2\n");
  repo.write(".shellcheckrc", "disable=SC2086\n");  // untracked: still the reviewed version's
  repo.write(".ansible-lint.yaml", kTooLarge);
  // Here the folder is the link, and the file inside it is an ordinary one. Checking only the last
  // part of the path for a link would let it through.
  std::filesystem::create_directory_symlink(outside.path(), repo.path() / ".config");
  // Opening a FIFO to read normally blocks until a writer comes, so a loader that opened it that
  // way would hang. The assertion makes sure the FIFO exists, since without it the test would
  // prove nothing.
  ASSERT_EQ(::mkfifo((repo.path() / ".yamllint").c_str(), 0600), 0);

  const auto changes = loadChangeSet(repo.top(), "main", "");
  EXPECT_EQ(settingsOf(changes),
            (std::vector<std::pair<std::string, std::string>>{{".shellcheckrc", "disable=SC2086\n"}}));
}

TEST(SettingsFiles, TheReviewSettingsAndGuidelinesOfTheReviewedVersionATooLargeOneMarkedAsSuch) {
  GitFixture repo;
  repo.write(".kestrelwood.yml", "min_severity: high\n");
  repo.write("AGENTS.md", "## Review guidelines\nBe brief.\n");
  repo.write("REVIEW.md", kTooLarge);
  repo.write("app.yml", "a: 1\n");
  repo.commitAll("base");
  repo.git({"checkout", "-q", "-b", "feature"});
  repo.write("app.yml", "a: 2\n");
  repo.write(".kestrelwood.yml", "min_severity: medium\n");
  repo.commitAll("feature");
  repo.git({"checkout", "-q", "main"});

  const auto committed = loadChangeSet(repo.top(), "main", "feature");
  // Stops the test before the indexed reads below if the count is wrong.
  ASSERT_EQ(committed.settingsFiles.size(), 3u);
  EXPECT_EQ(committed.settingsFiles[0].path, ".kestrelwood.yml");
  EXPECT_EQ(committed.settingsFiles[0].text, "min_severity: medium\n");
  EXPECT_EQ(committed.settingsFiles[1].path, "AGENTS.md");
  EXPECT_EQ(committed.settingsFiles[2].path, "REVIEW.md");
  // An oversized review file stays listed, with the flag set and no text, which lets a reader tell
  // it from a file that does not exist. An oversized linter file is dropped instead.
  EXPECT_TRUE(committed.settingsFiles[2].tooLarge);
  EXPECT_EQ(committed.settingsFiles[2].text, "");

  // In the working tree (the target checked out) as well; a too large
  // linter settings file is still left out.
  repo.git({"checkout", "-q", "feature"});
  repo.write(".kestrelwood.yml", kTooLarge);
  repo.write(".yamllint", kTooLarge);
  const auto working = loadChangeSet(repo.top(), "main", "");
  // Still three: .kestrelwood.yml, AGENTS.md and REVIEW.md. The oversized .yamllint adds no entry.
  ASSERT_EQ(working.settingsFiles.size(), 3u);
  EXPECT_EQ(working.settingsFiles[0].path, ".kestrelwood.yml");
  EXPECT_TRUE(working.settingsFiles[0].tooLarge);
  EXPECT_FALSE(working.settingsFiles[1].tooLarge);
  EXPECT_EQ(working.settingsFiles[1].text, "## Review guidelines\nBe brief.\n");
}

TEST(SettingsFiles, TheFirstNameFoundInTheToolsOrderElseAChangedFile) {
  ChangeSet changes;
  // Both are names for the same tool, and just one of them may be returned, with its own text.
  changes.settingsFiles = {{".ansible-lint.yml", "a"}, {".config/ansible-lint.yml", "b"}};
  const auto found = findSettings(changes, kAnsibleLintSettingsNames);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->path, ".ansible-lint.yml");
  EXPECT_EQ(found->text, "a");

  // No yamllint name is in settingsFiles, so the search goes on to the changed files and takes the
  // settings from newText.
  FileChange changed;
  changed.path = ".yamllint.yml";
  changed.newText = "extends: default\n";
  changes.files.push_back(changed);
  ASSERT_TRUE(findSettings(changes, kYamllintSettingsNames).has_value());
  EXPECT_EQ(findSettings(changes, kYamllintSettingsNames)->text, "extends: default\n");
  // newText is still filled in, so it is the Deleted kind alone that must rule the file out.
  changes.files.back().kind = ChangeKind::Deleted;
  EXPECT_FALSE(findSettings(changes, kYamllintSettingsNames).has_value());
  // Neither list holds a shellcheck name, so the result is empty.
  EXPECT_FALSE(findSettings(changes, kShellcheckSettingsNames).has_value());
}

}  // namespace
}  // namespace kestrelwood::repository
