// Which changed files each linter gets and how it is called, and the
// scratch folder the files are copied to.
#include "service/providers/linters/linter_command.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "service/providers/linters/lint_targets.hpp"
#include "service/providers/linters/lint_workspace.hpp"
#include "tests/service/providers_linters/linter_test_support.hpp"
#include "tests/shell/temp_dir.hpp"

using namespace kestrelwood;
using namespace kestrelwood::providers;
using namespace kestrelwood::testing;

namespace {

TEST(LintTargets, ShellScriptsByNameOrByTheirInterpreterLine) {
  struct Case {
    std::string path, text;
    bool shell;
  };
  const std::vector<Case> cases = {
      {"deploy.sh", "echo hi\n", true},
      {"lib/util.bash", "f() { :; }\n", true},
      {"tools/run", "#!/bin/sh\necho hi\n", true},
      {"tools/run", "#!/usr/bin/env bash\n", true},
      {"tools/run", "#!/usr/bin/env -S LC_ALL=C dash -e\n", true},
      {"tools/run", "#! /bin/ksh\r\n", true},
      {"tools/run", "#!/bin/bash", true},
      {"tools/run", "#!/usr/bin/env python3\n", false},
      {"tools/run.sh", "#!/usr/bin/env zsh\n", false},  // shellcheck refuses zsh
      {"tools/run", "echo no interpreter line\n", false},
      {"tools/bashful", "#!/bin/bashful\n", false},
      {"README.md", "#!/bin/sh is how scripts start\n", true},  // the line decides, as for the kernel
      {"notes.txt", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isShellScript(c.path, c.text), c.shell) << c.path << ": " << c.text;
}

TEST(LintTargets, YamlAndCFamilyByExtension) {
  for (const std::string path : {"a.yml", "dir/b.YAML", ".github/workflows/ci.yaml"})
    EXPECT_TRUE(isYamlPath(path)) << path;
  for (const std::string path : {"a.yml.bak", "yml", "a.json"}) EXPECT_FALSE(isYamlPath(path)) << path;
  for (const std::string path : {"a.c", "a.cc", "src/a.cpp", "a.cxx", "a.h", "inc/a.hpp", "A.CPP"})
    EXPECT_TRUE(isCFamilyPath(path)) << path;
  for (const std::string path : {"a.cs", "a.hh.orig", "a.py", "c"}) EXPECT_FALSE(isCFamilyPath(path)) << path;
}

TEST(LintTargets, Utf8IsCheckedByteByByte) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {"plain: ascii\n", true},
      {"name: J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x98\x80\n", true},
      {"latin1: J\xFCrgen\n", false},
      {"overlong: \xC0\xAF", false},
      {"overlong3: \xE0\x80\xAF", false},
      {"surrogate: \xED\xA0\x80", false},
      {"too high: \xF4\x90\x80\x80", false},
      {"cut short: \xE2\x82", false},
      {"bad continuation: \xE2\x28\xA1", false},
      {"utf16 bom: \xFF\xFE", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(isValidUtf8(text), valid) << text;
}

std::vector<std::string> filesOf(const std::vector<LinterCommand>& commands, const std::string& tool) {
  for (const auto& command : commands)
    if (command.tool == tool) return command.files;
  return {};
}

bool hasTool(const std::vector<LinterCommand>& commands, const std::string& tool) {
  for (const auto& command : commands)
    if (command.tool == tool) return true;
  return false;
}

TEST(LinterCommands, EachLinterGetsItsFilesOnceAndDeletedFilesNone) {
  auto deleted = changedFile("gone.sh", " echo old\n");
  deleted.kind = repository::ChangeKind::Deleted;
  deleted.newText = {};
  const auto changes = changeOf({
      changedFile("build.sh", "+echo $1\n"),
      changedFile("ci/run", "+#!/bin/bash\n+echo hi\n"),
      changedFile("config.yml", "+a: 1\n"),
      changedFile("latin1.yml", "+name: J\xFCrgen\n"),  // not UTF-8: yamllint could not read it
      changedFile("site.yml", "+- hosts: all\n+  tasks:\n+    - command: ls\n"),
      changedFile("src/main.cpp", "+int main() {}\n"),
      changedFile("src/util.h", "+int f();\n"),
      changedFile("README.md", "+hello\n"),
      deleted,
  });

  const auto generic = linterCommands(changes, review::ProjectTemplates{});
  EXPECT_EQ(filesOf(generic, "shellcheck"), (std::vector<std::string>{"build.sh", "ci/run"}));
  EXPECT_EQ(filesOf(generic, "yamllint"), (std::vector<std::string>{"config.yml", "site.yml"}));
  EXPECT_EQ(filesOf(generic, "cppcheck"), (std::vector<std::string>{"src/main.cpp", "src/util.h"}));
  EXPECT_FALSE(hasTool(generic, "ansible-lint"));

  const auto ansible = linterCommands(changes, review::ProjectTemplates{.ansible = true});
  EXPECT_EQ(filesOf(ansible, "ansible-lint"), (std::vector<std::string>{"site.yml"}));

  // A linter with nothing to look at is not run at all.
  const auto onlyText = linterCommands(changeOf({changedFile("README.md", "+hello\n")}), review::ProjectTemplates{});
  EXPECT_TRUE(onlyText.empty());
}

TEST(LinterCommands, YamllintUsesTheChangesOwnConfigurationElseRelaxedDefaults) {
  const auto withoutConfig = linterCommands(changeOf({changedFile("a.yml", "+a: 1\n")}), {});
  ASSERT_EQ(withoutConfig.size(), 1u);
  EXPECT_EQ(withoutConfig[0].options,
            (std::vector<std::string>{"-f", "parsable", "-d", std::string(kDefaultYamllintConfig)}));
  EXPECT_TRUE(withoutConfig[0].supportFiles.empty());

  // A nested .yamllint is not the project's: yamllint reads the top one.
  const auto withConfig =
      linterCommands(changeOf({changedFile(".yamllint.yml", "+extends: default\n"), changedFile("a.yml", "+a: 1\n"),
                               changedFile("sub/.yamllint", "+extends: relaxed\n")}),
                     {});
  ASSERT_EQ(withConfig.size(), 1u);
  EXPECT_EQ(withConfig[0].options, (std::vector<std::string>{"-f", "parsable", "-c", "./.yamllint.yml"}));
  EXPECT_EQ(withConfig[0].supportFiles, std::vector<std::string>{".yamllint.yml"});
  EXPECT_EQ(withConfig[0].files, (std::vector<std::string>{".yamllint.yml", "a.yml"}));
}

TEST(LinterCommands, EachLinterGetsTheRepositorysSettingsFileOfTheReviewedVersion) {
  auto changes = changeOf({changedFile("run.sh", "+echo $1\n"), changedFile("site.yml", "+- hosts: all\n")});
  changes.settingsFiles = {{".ansible-lint.yaml", "skip_list: []\nrulesdir: [rules]\n"},
                           {".config/ansible-lint.yml", "skip_list: []\n"},
                           {".shellcheckrc", "disable=SC2086\n"},
                           {".yamllint.yaml", "extends: default\n"}};
  const auto commands = linterCommands(changes, review::ProjectTemplates{.ansible = true});
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].tool, "shellcheck");
  EXPECT_EQ(commands[0].options, (std::vector<std::string>{"-f", "json1"})) << "it finds its rc file itself";
  EXPECT_EQ(commands[0].supportFiles, std::vector<std::string>{".shellcheckrc"});
  EXPECT_EQ(commands[1].options, (std::vector<std::string>{"-f", "parsable", "-c", "./.yamllint.yaml"}));
  EXPECT_EQ(commands[1].supportFiles, std::vector<std::string>{".yamllint.yaml"});
  EXPECT_EQ(commands[2].tool, "ansible-lint");
  EXPECT_EQ(commands[2].options.back(), "./.kestrelwood-lint/ansible-lint.yml");
  ASSERT_EQ(commands[2].generatedFiles.size(), 1u);
  EXPECT_EQ(commands[2].generatedFiles[0].second, "skip_list: []\n") << "the name ansible-lint prefers, made safe";
  EXPECT_TRUE(commands[2].supportFiles.empty());
}

TEST(LintWorkspace, OnlyPathsThatStayInsideAreAccepted) {
  for (const std::string path : {"a", "a/b.sh", ".hidden/x.yml", "a/..b/c", "...", "a/b c/d"})
    EXPECT_TRUE(isContainedRelativePath(path)) << path;
  for (const std::string& path : std::vector<std::string>{"", "/etc/passwd", "../x", "a/../../x", "a//b", "a/./b",
                                                          "./a", "a/", "a/..", ".", std::string("a\0b", 3)})
    EXPECT_FALSE(isContainedRelativePath(path)) << path;
}

TEST(LintWorkspace, IsAPrivateFolderUnderTmpdirRemovedWithEverythingInIt) {
  TempDir tmp;
  ScopedEnvironment tmpdir("TMPDIR", tmp.path().string());
  std::string folder;
  {
    LintWorkspace workspace;
    folder = workspace.path();
    EXPECT_EQ(std::filesystem::path(folder).parent_path(), tmp.path());
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    ASSERT_TRUE(workspace.write("deep/er/run.sh", "echo hi\n"));
    ASSERT_EQ(::stat((folder + "/deep/er/run.sh").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    std::ifstream in(folder + "/deep/er/run.sh");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "echo hi\n");

    EXPECT_FALSE(workspace.write("deep/er/run.sh", "again\n")) << "an existing file is never overwritten";
    EXPECT_FALSE(workspace.write("deep/er/run.sh/x", "a file is not a folder\n"));
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST(LintWorkspace, NeverWritesOutsideItsFolder) {
  TempDir tmp;
  ScopedEnvironment tmpdir("TMPDIR", tmp.path().string());
  TempDir outside;
  LintWorkspace workspace;
  for (const std::string& path :
       std::vector<std::string>{"../escaped.sh", "a/../../escaped.sh", (outside.path() / "escaped.sh").string()})
    EXPECT_FALSE(workspace.write(path, "x")) << path;
  // A link planted inside (the linters run as this user and could make
  // one) is not followed.
  std::filesystem::create_directory_symlink(outside.path(), workspace.path() + "/link");
  EXPECT_FALSE(workspace.write("link/escaped.sh", "x"));
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "escaped.sh"));
}

}  // namespace
