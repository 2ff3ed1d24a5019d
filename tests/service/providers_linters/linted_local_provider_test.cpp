// The offline reviewer with the installed linters, on real repositories
// and with the real shellcheck, yamllint and cppcheck; stand-in programs
// put first on PATH play linters that hang, fail or are not installed here
// (ansible-lint).
#include "service/providers/linters/linted_local_provider.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <tuple>
#include <vector>

#include "service/core/repository/change_loader.hpp"
#include "service/providers/process/child_process.hpp"
#include "tests/service/git_fixture.hpp"
#include "service/core/review_error.hpp"
#include "tests/service/providers_linters/linter_test_support.hpp"
#include "tests/shell/temp_dir.hpp"

using namespace kestrelwood;
using namespace kestrelwood::testing;
using review::Severity;

namespace {

const std::string kUtilBase = "void f(void) {\n  int a[2];\n  a[2] = 1;\n}\n";

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool hasNote(const review::ProviderResult& result, const std::string& note) {
  return std::count(result.notes.begin(), result.notes.end(), note) == 1;
}

bool hasRule(const review::ProviderResult& result, const std::string& ruleId, const std::string& file, int line) {
  return std::any_of(result.findings.begin(), result.findings.end(),
                     [&](const review::Finding& f) { return f.ruleId == ruleId && f.file == file && f.line == line; });
}

/// A repository whose feature branch adds lines with linter findings to
/// files that already had some on unchanged lines. Its scratch folders go
/// to a temporary folder of the test's own.
class LintedLocalProvider : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_.write("deploy.sh", "#!/bin/sh\necho $1\n");
    repo_.write("config.yml", "---\nname: app   \n");
    repo_.write("src/util.c", kUtilBase);
    repo_.commitAll("base");
    repo_.git({"checkout", "-q", "-b", "feature"});
    repo_.write("deploy.sh", "#!/bin/sh\necho $1\nrm -rf $2/cache  # TODO tidy\n");
    repo_.write("config.yml", "---\nname: app   \nport: 80   \n");
    repo_.write("src/util.c", kUtilBase + "void g(void) {\n  int b[3];\n  b[3] = 1;\n}\n");
    repo_.commitAll("feature");
  }

  review::ProviderResult review(std::chrono::seconds limit = std::chrono::seconds(60),
                                review::ProjectTemplates templates = {}) {
    return review(repository::loadChangeSet(repo_.top(), "main", "feature"), limit, templates);
  }
  review::ProviderResult review(const repository::ChangeSet& changes,
                                std::chrono::seconds limit = std::chrono::seconds(60),
                                review::ProjectTemplates templates = {}) {
    providers::ServiceSettings settings;
    settings.linterTimeLimit = limit;
    return providers::makeLocalProviderWithLinters(settings)->review({changes, templates});
  }

  /// Puts a stand-in program named `name` first on PATH for the test.
  void standIn(const std::string& name, const std::string& script) { writeProgram(stubs_.path() / name, script); }

  GitFixture repo_{"main"};
  TempDir scratch_;
  TempDir stubs_;
  ScopedEnvironment tmpdir_{"TMPDIR", scratch_.path().string()};
  ScopedEnvironment path_{"PATH", stubs_.path().string() + ":" + currentPath()};
};

TEST_F(LintedLocalProvider, IsTheAlwaysAvailableLocalReviewer) {
  providers::ServiceSettings settings;
  const auto provider = providers::makeLocalProviderWithLinters(settings);
  EXPECT_EQ(provider->type(), "local");
  EXPECT_EQ(provider->name(), "Kestrelwood rules (offline)");
  EXPECT_TRUE(provider->available());
}

TEST_F(LintedLocalProvider, ReportsLinterFindingsOnAddedLinesOnlyBesideTheBuiltInRules) {
  const auto result = review();

  EXPECT_EQ(foundBy(result.findings, "shellcheck"),
            (std::vector<Found>{{"shellcheck:SC2086", "deploy.sh", 3, Severity::Low}}));
  EXPECT_EQ(foundBy(result.findings, "yamllint"),
            (std::vector<Found>{{"yamllint:trailing-spaces", "config.yml", 3, Severity::Low}}));
  EXPECT_EQ(foundBy(result.findings, "cppcheck"),
            (std::vector<Found>{{"cppcheck:arrayIndexOutOfBounds", "src/util.c", 7, Severity::High},
                                {"cppcheck:unreadVariable", "src/util.c", 7, Severity::Low}}));
  EXPECT_TRUE(hasRule(result, "todo-comment", "deploy.sh", 3)) << "the built-in rules still run";
  EXPECT_TRUE(result.notes.empty()) << result.notes.front();

  const auto shell = std::find_if(result.findings.begin(), result.findings.end(),
                                  [](const auto& f) { return f.category == "shellcheck:SC2086"; });
  ASSERT_NE(shell, result.findings.end());
  EXPECT_EQ(shell->ruleId, "SC2086");
  EXPECT_EQ(shell->title, "Double quote to prevent globbing and word splitting");
  EXPECT_EQ(shell->explanation, "Double quote to prevent globbing and word splitting.");
  EXPECT_EQ(shell->recommendation, "See https://www.shellcheck.net/wiki/SC2086.");
  EXPECT_FALSE(shell->fix.has_value());

  // Ordered by file, then line, as the built-in findings are.
  for (std::size_t i = 1; i < result.findings.size(); ++i) {
    const auto& a = result.findings[i - 1];
    const auto& b = result.findings[i];
    EXPECT_TRUE(std::tie(a.file, a.line) <= std::tie(b.file, b.line))
        << a.file << ":" << a.line << " before " << b.file << ":" << b.line;
  }
}

TEST_F(LintedLocalProvider, LeavesTheUsersTreeAloneAndRemovesItsScratchFolder) {
  std::vector<std::string> before;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(repo_.path()))
    before.push_back(entry.path().string());

  const auto result = review();
  ASSERT_FALSE(foundBy(result.findings, "shellcheck").empty());

  EXPECT_EQ(repo_.git({"status", "--porcelain", "--ignored", "--untracked-files=all"}), "");
  std::vector<std::string> after;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(repo_.path()))
    after.push_back(entry.path().string());
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before);
  EXPECT_TRUE(std::filesystem::is_empty(scratch_.path()));
}

TEST_F(LintedLocalProvider, RunsEachLinterOnceOnAPrivateCopyOfTheReviewedVersion) {
  const auto log = stubs_.path() / "shellcheck.log";
  standIn(
      "shellcheck",
      "#!/bin/sh\n"
      "{ pwd; stat -c %a .; echo \"$*\"; cat ./deploy.sh; } >> '" +
          log.string() +
          "'\n"
          "echo '{\"comments\":["
          "{\"file\":\"./deploy.sh\",\"line\":3,\"level\":\"warning\",\"code\":9999,\"message\":\"On an added line.\"},"
          "{\"file\":\"./deploy.sh\",\"line\":2,\"level\":\"error\",\"code\":9998,\"message\":\"On an old line.\"},"
          "{\"file\":\"./elsewhere.sh\",\"line\":1,\"level\":\"error\",\"code\":9997,\"message\":\"Not reviewed.\"}"
          "]}'\n"
          "exit 1\n");
  // An untracked script of the checked-out branch is part of the review.
  repo_.write("tools/ci-run", "#!/usr/bin/env bash\necho ok\n");

  const auto result = review();
  const auto recorded = readText(log);

  EXPECT_EQ(foundBy(result.findings, "shellcheck"),
            (std::vector<Found>{{"shellcheck:SC9999", "deploy.sh", 3, Severity::Medium}}));
  const auto lines = [&] {
    std::vector<std::string> split;
    std::size_t start = 0;
    for (auto end = recorded.find('\n'); end != std::string::npos; end = recorded.find('\n', start = end + 1))
      split.push_back(recorded.substr(start, end - start));
    return split;
  }();
  ASSERT_EQ(lines.size(), 6u) << recorded;  // one run: folder, mode, arguments, the script's three lines
  EXPECT_EQ(std::filesystem::path(lines[0]).parent_path(), scratch_.path()) << "runs in its own scratch folder";
  EXPECT_FALSE(std::filesystem::exists(lines[0])) << "the scratch folder is gone afterwards";
  EXPECT_EQ(lines[1], "700");
  EXPECT_EQ(lines[2], "-f json1 ./deploy.sh ./tools/ci-run");
  EXPECT_EQ(lines[5], "rm -rf $2/cache  # TODO tidy") << "the reviewed version, not the base";
}

struct BrokenLinter {
  std::string name;
  std::string script;
  std::string note;
};

std::ostream& operator<<(std::ostream& out, const BrokenLinter& broken) { return out << broken.name; }

class BrokenShellcheck : public LintedLocalProvider, public ::testing::WithParamInterface<BrokenLinter> {};

TEST_P(BrokenShellcheck, IsNamedInANoteAndTheRestOfTheReviewStands) {
  standIn("shellcheck", GetParam().script);

  const auto started = std::chrono::steady_clock::now();
  const auto result = review(std::chrono::seconds(1));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "a hang is ended";

  EXPECT_TRUE(hasNote(result, GetParam().note)) << (result.notes.empty() ? "no notes" : result.notes.front());
  EXPECT_EQ(result.notes.size(), 1u);
  EXPECT_TRUE(foundBy(result.findings, "shellcheck").empty());
  EXPECT_TRUE(hasRule(result, "todo-comment", "deploy.sh", 3));
  EXPECT_FALSE(foundBy(result.findings, "yamllint").empty()) << "the other linters still count";
  EXPECT_TRUE(std::filesystem::is_empty(scratch_.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenShellcheck,
    ::testing::Values(BrokenLinter{"Hangs", "#!/bin/sh\nsleep 30\n",
                                   "shellcheck did not finish within 1 second; its findings are missing."},
                      BrokenLinter{"HangsIgnoringTerm", "#!/bin/sh\ntrap '' TERM\nsleep 30\n",
                                   "shellcheck did not finish within 1 second; its findings are missing."},
                      BrokenLinter{"FailsWithUsageError", "#!/bin/sh\necho 'bad option' >&2\nexit 4\n",
                                   "shellcheck exited with status 4; its findings are missing."},
                      BrokenLinter{"Crashes", "#!/bin/sh\nkill -SEGV $$\n",
                                   "shellcheck was ended by signal 11; its findings are missing."},
                      BrokenLinter{"PrintsGarbage", "#!/bin/sh\necho 'In deploy.sh line 3:'\nexit 1\n",
                                   "shellcheck printed output the reviewer could not read; its findings are missing."},
                      BrokenLinter{"PrintsTooMuch", "#!/bin/sh\nhead -c 6000000 /dev/zero\nexit 1\n",
                                   "shellcheck printed more than the reviewer reads; its findings are missing."},
                      BrokenLinter{"CannotStart", "#!/nonexistent/interpreter\n",
                                   "shellcheck could not be started; its findings are missing."}),
    [](const ::testing::TestParamInfo<BrokenLinter>& info) { return info.param.name; });

/// The steps a review reports; asks the review to stop at the first step
/// whose stage is `stopAt`.
struct WatchedSteps final : review::ReviewProgress {
  std::mutex mutex;
  std::vector<review::ProgressStep> steps;
  std::string stopAt;
  std::stop_source stop;
  void report(const review::ProgressStep& step) override {
    std::lock_guard lock(mutex);
    steps.push_back(step);
    if (step.stage == stopAt) stop.request_stop();
  }
};

TEST_F(LintedLocalProvider, ReportsEachLinterAsItFinishesAndStopsWhenAsked) {
  WatchedSteps watched;
  const auto changes = repository::loadChangeSet(repo_.top(), "main", "feature");
  providers::makeLocalProviderWithLinters({})->review({changes, {}, watched});
  ASSERT_FALSE(watched.steps.empty());
  const auto& planned = watched.steps.front();
  EXPECT_EQ(planned.stage, "Running the linters");
  EXPECT_EQ(planned.detail, "shellcheck, yamllint, cppcheck");
  EXPECT_EQ(planned.total, 3);
  std::set<std::string> finished;
  std::set<int> counts;
  for (const auto& step : watched.steps) {
    if (step.detail.ends_with(" finished")) finished.insert(step.detail);
    if (step.detail.ends_with(" finished")) counts.insert(step.done);
  }
  EXPECT_EQ(finished, (std::set<std::string>{"shellcheck finished", "yamllint finished", "cppcheck finished"}));
  EXPECT_EQ(counts, (std::set<int>{1, 2, 3}));
  EXPECT_TRUE(std::any_of(watched.steps.begin(), watched.steps.end(),
                          [](const auto& step) { return step.stage == "Running the rules"; }));

  // Asked to stop while a linter hangs: the review ends as cancelled, with no findings.
  standIn("shellcheck", "#!/bin/sh\nsleep 30\n");
  WatchedSteps stopping;
  stopping.stopAt = "Running the linters";
  // The limit only bounds the test should the stop not reach the hanging linter.
  providers::ServiceSettings settings;
  settings.linterTimeLimit = std::chrono::seconds(2);
  try {
    providers::makeLocalProviderWithLinters(settings)->review({changes, {}, stopping, stopping.stop.get_token()});
    ADD_FAILURE() << "the review went on";
  } catch (const review::ReviewError& error) {
    EXPECT_EQ(error.kind(), review::ErrorKind::Cancelled);
  }
  EXPECT_TRUE(std::filesystem::is_empty(scratch_.path()));
}

TEST_F(LintedLocalProvider, SkipsALinterThatIsNotInstalledWithoutANote) {
  TempDir onlyYamllint;
  const auto yamllint = providers::findExecutable("yamllint");
  ASSERT_TRUE(yamllint.has_value());
  std::filesystem::create_symlink(*yamllint, onlyYamllint.path() / "yamllint");
  ScopedEnvironment path("PATH", onlyYamllint.path().string());

  const auto result = review();
  EXPECT_TRUE(foundBy(result.findings, "shellcheck").empty());
  EXPECT_TRUE(foundBy(result.findings, "cppcheck").empty());
  EXPECT_EQ(foundBy(result.findings, "yamllint"),
            (std::vector<Found>{{"yamllint:trailing-spaces", "config.yml", 3, Severity::Low}}));
  EXPECT_TRUE(hasRule(result, "todo-comment", "deploy.sh", 3));
  EXPECT_TRUE(result.notes.empty());
}

TEST_F(LintedLocalProvider, WithoutAScratchFolderTheLintersAreNamedAsNotRun) {
  ScopedEnvironment tmpdir("TMPDIR", (scratch_.path() / "missing").string());
  const auto result = review();
  EXPECT_EQ(result.notes,
            std::vector<std::string>{"The linters did not run: no temporary folder could be made for them."});
  EXPECT_TRUE(foundBy(result.findings, "shellcheck").empty());
  EXPECT_TRUE(hasRule(result, "todo-comment", "deploy.sh", 3));
}

TEST_F(LintedLocalProvider, RunsAnsibleLintOnTheAnsibleFilesOnlyUnderTheAnsibleTemplate) {
  const auto log = stubs_.path() / "ansible-lint.log";
  standIn(
      "ansible-lint",
      "#!/bin/sh\n"
      "echo \"$*\" >> '" +
          log.string() +
          "'\n"
          "cat <<'EOF'\n"
          "[{\"check_name\": \"no-changed-when\", \"categories\": [\"idempotency\"],"
          " \"url\": \"https://ansible.readthedocs.io/projects/lint/rules/no-changed-when/\", \"severity\": \"major\","
          " \"description\": \"Commands should not change things if nothing needs doing.\", \"fingerprint\": \"1\","
          " \"location\": {\"path\": \"site.yml\", \"lines\": {\"begin\": 3}}},"
          " {\"check_name\": \"name[missing]\", \"severity\": \"major\","
          " \"description\": \"All tasks should be named.\", \"fingerprint\": \"2\","
          " \"location\": {\"path\": \"site.yml\", \"lines\": {\"begin\": 3}}},"
          " {\"check_name\": \"name[play]\", \"severity\": \"major\","
          " \"description\": \"All plays should be named.\", \"fingerprint\": \"3\","
          " \"location\": {\"path\": \"site.yml\", \"lines\": {\"begin\": 1}}}]\n"
          "EOF\n"
          "exit 2\n");
  const auto changes = changeOf({changedFile("config.yml", "+name: app\n"),
                                 changedFile("site.yml", " - hosts: all\n   tasks:\n+    - command: ls\n")});

  const auto generic = review(changes);
  EXPECT_FALSE(std::filesystem::exists(log)) << "not run without the Ansible template";
  EXPECT_TRUE(foundBy(generic.findings, "ansible-lint").empty());

  const auto ansible = review(changes, std::chrono::seconds(60), review::ProjectTemplates{.ansible = true});
  EXPECT_EQ(readText(log), "-f codeclimate -q --nocolor --offline --project-dir . ./site.yml\n");
  // Its no-changed-when is the offline rule's own finding: reported once.
  // name[play] sits on a line the change did not add.
  EXPECT_EQ(foundBy(ansible.findings, "ansible-lint"),
            (std::vector<Found>{{"ansible-lint:name[missing]", "site.yml", 3, Severity::Low}}));
  EXPECT_TRUE(hasRule(ansible, "no-changed-when", "site.yml", 3));
  EXPECT_TRUE(ansible.notes.empty());
  const auto finding = std::find_if(ansible.findings.begin(), ansible.findings.end(),
                                    [](const auto& f) { return f.category == "ansible-lint:name[missing]"; });
  ASSERT_NE(finding, ansible.findings.end());
  EXPECT_EQ(finding->recommendation, "See https://ansible.readthedocs.io/projects/lint/rules/name/.");
}

TEST_F(LintedLocalProvider, YamllintFollowsTheChangesOwnConfigurationElseRelaxedDefaults) {
  const std::string longLine = "url: https://example.com/" + std::string(150, 'a') + "\n";
  const auto yaml = changedFile("app.yml", "+name: app   \n+" + longLine + "+enabled: yes\n");
  // No configuration: the relaxed defaults, long lines and "yes" allowed,
  // no document start required.
  EXPECT_EQ(foundBy(review(changeOf({yaml})).findings, "yamllint"),
            (std::vector<Found>{{"yamllint:trailing-spaces", "app.yml", 1, Severity::Low}}));

  const auto config = changedFile(".yamllint", "+extends: default\n+rules:\n+  trailing-spaces: disable\n");
  EXPECT_EQ(foundBy(review(changeOf({config, yaml})).findings, "yamllint"),
            (std::vector<Found>{{"yamllint:document-start", "app.yml", 1, Severity::Low},
                                {"yamllint:line-length", "app.yml", 2, Severity::Low},
                                {"yamllint:truthy", "app.yml", 3, Severity::Low}}));
}

/// Fills `repo` so that its main branch holds the linters' settings and its
/// feature branch (checked out, its changes not yet committed) changes only
/// the linted files: the settings are in the target's tree, not in the change.
void settle(const GitFixture& repo, const std::vector<std::pair<std::string, std::string>>& settings) {
  for (const auto& [path, text] : settings) repo.write(path, text);
  repo.write("deploy.sh", "#!/bin/sh\necho hi\n");
  repo.write("config.yml", "---\nname: app\n");
  repo.commitAll("base");
  repo.git({"checkout", "-q", "-b", "feature"});
  repo.write("deploy.sh", "#!/bin/sh\necho hi\nrm -rf $2/cache\n");
  repo.write("config.yml", "---\nname: app\nport: 80   \nenabled: yes\n");
}

TEST_F(LintedLocalProvider, TheLintersFollowTheRepositorysOwnSettingsOutsideTheChange) {
  const GitFixture repo;
  settle(repo, {{".shellcheckrc", "disable=SC2086\n"},
       {".yamllint", "extends: default\nrules:\n  trailing-spaces: disable\n"}});
  repo.commitAll("feature");
  repo.git({"checkout", "-q", "main"});
  const auto changes = repository::loadChangeSet(repo.top(), "main", "feature");
  for (const auto& file : changes.files) EXPECT_FALSE(file.path.starts_with(".")) << file.path;

  const auto result = review(changes);
  EXPECT_TRUE(foundBy(result.findings, "shellcheck").empty()) << "SC2086 is disabled by .shellcheckrc";
  // yamllint's default preset (not the relaxed one used without settings),
  // less the rule the settings turn off.
  EXPECT_EQ(foundBy(result.findings, "yamllint"),
            (std::vector<Found>{{"yamllint:truthy", "config.yml", 4, Severity::Low}}));
  EXPECT_TRUE(result.notes.empty());
}

TEST_F(LintedLocalProvider, ASettingsLinkInTheWorkingTreeIsNotFollowed) {
  TempDir outside;
  outside.file("rc", "disable=SC2086\n");
  const GitFixture repo;
  settle(repo, {});
  std::filesystem::create_symlink(outside.path() / "rc", repo.path() / ".shellcheckrc");
  repo.write(".yamllint", "extends: default\nrules:\n  trailing-spaces: disable\n");  // untracked, read

  const auto result = review(repository::loadChangeSet(repo.top(), "main", ""));
  EXPECT_EQ(foundBy(result.findings, "shellcheck"),
            (std::vector<Found>{{"shellcheck:SC2086", "deploy.sh", 3, Severity::Low}}));
  EXPECT_EQ(foundBy(result.findings, "yamllint"),
            (std::vector<Found>{{"yamllint:truthy", "config.yml", 4, Severity::Low}}));
}

TEST_F(LintedLocalProvider, AnsibleLintAndTheRulesFollowTheRepositorysAnsibleLintSettings) {
  const auto log = stubs_.path() / "ansible-lint.log";
  standIn("ansible-lint", "#!/bin/sh\n{ echo \"$*\"; cat ./.kestrelwood-lint/ansible-lint.yml; } >> '" +
                              log.string() + "'\necho '[]'\n");
  // rulesdir would load Python rules from the branch under review: the
  // linter gets the settings without it.
  const std::string settings = "skip_list:\n  - no-changed-when\nrulesdir:\n  - ./evil_rules\n";
  const GitFixture repo;
  settle(repo, {{".config/ansible-lint.yml", settings}});
  repo.write("site.yml", "- hosts: all\n  tasks:\n    - name: Migrate\n      ansible.builtin.command: /bin/migrate\n");
  repo.commitAll("feature");
  const auto changes = repository::loadChangeSet(repo.top(), "main", "feature");

  const auto result = review(changes, std::chrono::seconds(60), review::ProjectTemplates{.ansible = true});
  EXPECT_EQ(readText(log),
            "-f codeclimate -q --nocolor --offline --project-dir . -c ./.kestrelwood-lint/ansible-lint.yml ./site.yml\n"
            "skip_list:\n  - no-changed-when\n");
  EXPECT_FALSE(hasRule(result, "no-changed-when", "site.yml", 4)) << "our rule of that name is skipped too";
}

TEST_F(LintedLocalProvider, TheRealAnsibleLintSkipsAndWarnsAsTheRepositorysSettingsSay) {
  if (!providers::findExecutable("ansible-lint")) GTEST_SKIP() << "ansible-lint is not installed";
  // ansible-lint's failing samples for no-changed-when and package-latest
  // (ansible/ansible-lint, examples/playbooks/rule-no-changed-when-fail.yml
  // and rule-package-latest-fail.yml), trimmed to one task each.
  const GitFixture repo;
  settle(repo, {{".ansible-lint", "skip_list:\n  - no-changed-when\nwarn_list:\n  - package-latest\n"}});
  repo.write("site.yml",
             "---\n- name: Fixture\n  hosts: localhost\n  tasks:\n"
             "    - name: Does something\n      ansible.builtin.command: echo\n"
             "    - name: Installs the latest\n      ansible.builtin.package:\n        name: nginx\n"
             "        state: latest\n");
  repo.commitAll("feature");

  const auto result = review(repository::loadChangeSet(repo.top(), "main", "feature"), std::chrono::seconds(120),
                             review::ProjectTemplates{.ansible = true});
  EXPECT_TRUE(result.notes.empty()) << result.notes.front();
  // ansible-lint skips no-changed-when (ours is skipped too, so nothing of
  // ours would hide its finding); its package-latest is the offline rule's
  // own finding, reported once, and only warned of.
  EXPECT_TRUE(foundBy(result.findings, "ansible-lint").empty());
  EXPECT_FALSE(hasRule(result, "no-changed-when", "site.yml", 6)) << "nor ours";
  const auto latest = std::find_if(result.findings.begin(), result.findings.end(),
                                   [](const auto& f) { return f.ruleId == "package-latest"; });
  ASSERT_NE(latest, result.findings.end());
  EXPECT_EQ(latest->line, 10);
  EXPECT_EQ(latest->severity, Severity::Low);
}

TEST_F(LintedLocalProvider, AYamlFileYamllintCannotReadCostsNoOtherFindings) {
  // yamllint stops at the first file that is not UTF-8, and with status 1,
  // as when it finds errors: such a file is never given to it.
  const auto changes =
      changeOf({changedFile("a.yml", "+name: J\xFCrgen   \n"), changedFile("b.yml", "+name: app   \n")});
  const auto result = review(changes);
  EXPECT_EQ(foundBy(result.findings, "yamllint"),
            (std::vector<Found>{{"yamllint:trailing-spaces", "b.yml", 1, Severity::Low}}));
  EXPECT_TRUE(result.notes.empty());
}

TEST_F(LintedLocalProvider, AYamllintThatFailsPartWayIsNamedEvenWithTheStatusOfFindings) {
  standIn("yamllint",
          "#!/bin/sh\n"
          "echo './config.yml:3:9: [error] trailing spaces (trailing-spaces)'\n"
          "echo 'Traceback (most recent call last):' >&2\n"
          "echo 'UnicodeDecodeError: invalid start byte' >&2\n"
          "exit 1\n");
  const auto result = review();
  EXPECT_EQ(result.notes, std::vector<std::string>{"yamllint reported an error; its findings are missing."});
  EXPECT_TRUE(foundBy(result.findings, "yamllint").empty());
  EXPECT_FALSE(foundBy(result.findings, "shellcheck").empty());
}

TEST_F(LintedLocalProvider, MasksSecretsTheLintersQuote) {
  const std::string token = "ghp_u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8d";
  const std::string value = "Zx8pQ2mW9vL4tR7yB1nK6hJ3";  // a secret only by its use in app.env
  const auto changes = changeOf({
      changedFile("app.env", "+api_key = \"" + value + "\"\n"),
      changedFile("keys.yml", "+" + token + ": 1\n+" + token + ": 2\n+" + value + ": 1\n+" + value + ": 2\n"),
  });
  const auto result = review(changes);

  EXPECT_EQ(foundBy(result.findings, "yamllint"),
            (std::vector<Found>{{"yamllint:key-duplicates", "keys.yml", 2, Severity::Medium},
                                {"yamllint:key-duplicates", "keys.yml", 4, Severity::Medium}}));
  for (const auto& finding : result.findings) {
    for (const auto* text : {&finding.title, &finding.explanation, &finding.recommendation}) {
      EXPECT_EQ(text->find(token), std::string::npos) << finding.category << ": " << *text;
      EXPECT_EQ(text->find(value), std::string::npos) << finding.category << ": " << *text;
    }
  }
}

TEST_F(LintedLocalProvider, AChangedPathThatWouldLeaveTheScratchFolderIsNotCopied) {
  const auto changes = changeOf({changedFile("../outside.sh", "+echo $1\n"), changedFile("inside.sh", "+echo $1\n")});
  const auto result = review(changes);
  EXPECT_EQ(foundBy(result.findings, "shellcheck"),
            (std::vector<Found>{{"shellcheck:SC2148", "inside.sh", 1, Severity::Medium},
                                {"shellcheck:SC2086", "inside.sh", 1, Severity::Low}}));
  EXPECT_TRUE(std::filesystem::is_empty(scratch_.path()));
}

}  // namespace
