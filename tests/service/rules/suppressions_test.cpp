// Suppressions: each form users write, where it counts and where it does not
// (the line, the line above, the block or task, two lines above), wrong ids,
// expired ignores; the repository's ansible-lint lists; and whole offline
// reviews where a firing rule is silenced.
#include "service/core/rules/suppressions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/service/rules/rules_test_support.hpp"

using namespace kestrelwood;
using namespace kestrelwood::testing;
using review::Severity;
using namespace std::chrono;

namespace {

constexpr sys_days kToday = year(2026) / 6 / 1;

// From trivy-checks' and tfsec's documented failing sample for AVD-AWS-0107
// (aquasecurity/trivy-checks, checks/cloud/aws/ec2/no_public_ingress_sgr),
// trimmed to the lines that matter. The finding is on the cidr_blocks line;
// the resource block is its scope.
const std::string kIngress =
    "resource \"aws_security_group\" \"bad\" {\n"  // 1
    "  ingress {\n"                                // 2
    "    from_port   = 22\n"                       // 3
    "    to_port     = 22\n"                       // 4
    "    cidr_blocks = [\"0.0.0.0/0\"]\n"          // 5
    "  }\n"                                        // 6
    "}\n";                                         // 7

// ansible-lint's own failing sample for no-changed-when
// (ansible/ansible-lint, examples/playbooks/rule-no-changed-when-fail.yml), one task.
const std::string kTask =
    "- name: Does something\n"           // 1
    "  ansible.builtin.command: echo\n"  // 2
    "- name: Another task\n"             // 3
    "  ansible.builtin.command: date\n"  // 4
    "  changed_when: false\n";           // 5

struct SuppressionCase {
  std::string name;
  std::string path;
  std::string text;
  std::string rule;
  int line = 0;
  int scopeFirst = 0, scopeLast = 0;
  bool silenced = false;
};

std::ostream& operator<<(std::ostream& out, const SuppressionCase& c) { return out << c.name; }

/// `text` with `insert` put before line `before` (1-based).
std::string withLine(const std::string& text, int before, const std::string& insert) {
  std::size_t at = 0;
  for (int line = 1; line < before; ++line) at = text.find('\n', at) + 1;
  return text.substr(0, at) + insert + "\n" + text.substr(at);
}

/// `text` with `tail` appended to line `number`.
std::string withTail(std::string text, int number, const std::string& tail) {
  std::size_t at = 0;
  for (int line = 1; line < number; ++line) at = text.find('\n', at) + 1;
  text.insert(text.find('\n', at), tail);
  return text;
}

SuppressionCase ingress(std::string name, std::string text, int line, int scopeFirst, int scopeLast, bool silenced) {
  return {std::move(name), "main.tf", std::move(text), "open-ingress-admin", line, scopeFirst, scopeLast, silenced};
}

SuppressionCase task(std::string name, std::string text, bool silenced) {
  return {std::move(name), "site.yml", std::move(text), "no-changed-when", 2, 1, 2, silenced};
}

SuppressionCase onLine2(std::string name, std::string path, std::string text, std::string rule, bool silenced) {
  return {std::move(name), std::move(path), std::move(text), std::move(rule), 2, 0, 0, silenced};
}

class Suppression : public ::testing::TestWithParam<SuppressionCase> {};

TEST_P(Suppression, SilencesTheFindingOnlyWhereItCounts) {
  const auto& c = GetParam();
  const auto change = addedFile(c.path, c.text);
  std::vector<rules::ReviewedFile> files;
  files.emplace_back(change);
  auto finding = files.front().finding(c.rule, c.line);
  finding.scopeFirstLine = c.scopeFirst;
  finding.scopeLastLine = c.scopeLast;
  std::vector<review::Finding> findings = {finding};

  rules::applySuppressions(findings, files, {}, kToday);
  EXPECT_EQ(findings.empty(), c.silenced) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, Suppression,
    ::testing::Values(
        // Terraform: trivy and tfsec ignores, where they count
        ingress("NothingWritten", kIngress, 5, 1, 7, false),
        ingress("TrivyOnTheLine", withTail(kIngress, 5, " #trivy:ignore:AVD-AWS-0107"), 5, 1, 7, true),
        ingress("TrivyWithoutAvdPrefix", withTail(kIngress, 5, " # trivy:ignore:aws-0107"), 5, 1, 7, true),
        ingress("TfsecLongNameLineAbove", withLine(kIngress, 5, "    #tfsec:ignore:aws-ec2-no-public-ingress-sgr"), 6,
                1, 8, true),
        ingress("TfsecSlashesAboveTheResource",
                withLine(kIngress, 1, "// tfsec:ignore:aws-ec2-no-public-ingress-sgr"), 6, 2, 8, true),
        ingress("TfsecTwoLinesAbove", withLine(kIngress, 4, "    #tfsec:ignore:aws-ec2-no-public-ingress-sgr"), 6, 1,
                8, false),
        ingress("TfsecAboveWithAnUnrelatedLineBetween",
                withLine(withLine(kIngress, 1, "#tfsec:ignore:aws-ec2-no-public-ingress-sgr"), 2, "locals {}"), 7, 3,
                9, false),
        ingress("TrivyWrongId", withTail(kIngress, 5, " #trivy:ignore:AVD-AWS-0104"), 5, 1, 7, false),
        ingress("TrivySeveralOnOneLine",
                withTail(kIngress, 5, " #trivy:ignore:AVD-AWS-0104 #trivy:ignore:AVD-AWS-0107"), 5, 1, 7, true),
        ingress("TfsecSeveralOnOneLine",
                withLine(kIngress, 5, "    #tfsec:ignore:aws-ec2-no-public-egress-sgr tfsec:ignore:aws-0107"), 6, 1,
                8, true),
        ingress("TfsecExpired",
                withLine(kIngress, 5, "    #tfsec:ignore:aws-ec2-no-public-ingress-sgr:exp:2025-12-31"), 6, 1, 8,
                false),
        ingress("TfsecExpiresToday",
                withLine(kIngress, 5, "    #tfsec:ignore:aws-ec2-no-public-ingress-sgr:exp:2026-06-01"), 6, 1, 8,
                false),
        ingress("TfsecNotYetExpired",
                withLine(kIngress, 5, "    #tfsec:ignore:aws-ec2-no-public-ingress-sgr:exp:2026-06-02"), 6, 1, 8,
                true),
        ingress("TrivyBadExpiry", withTail(kIngress, 5, " #trivy:ignore:AVD-AWS-0107:exp:2026-13-01"), 5, 1, 7, false),
        ingress("TrivyNarrowedToValuesIsNotRead", withTail(kIngress, 5, " #trivy:ignore:AVD-AWS-0107[from_port=22]"),
                5, 1, 7, false),
        ingress("TrivyOutsideAComment", withTail(kIngress, 5, " trivy:ignore:AVD-AWS-0107"), 5, 1, 7, false),

        // Terraform: Checkov skips anywhere inside the block, not outside
        ingress("CheckovInsideTheBlock", withLine(kIngress, 2, "  #checkov:skip=CKV_AWS_24:The bastion takes SSH"), 6,
                1, 8, true),
        ingress("CheckovOtherIdOfTheRule", withLine(kIngress, 7, "  # checkov:skip=CKV_AWS_25"), 6, 1, 8, true),
        ingress("CheckovWrongId", withLine(kIngress, 2, "  #checkov:skip=CKV_AWS_260"), 6, 1, 8, false),
        ingress("CheckovAboveTheBlock", withLine(kIngress, 1, "#checkov:skip=CKV_AWS_24"), 6, 2, 8, false),
        ingress("CheckovWithoutScopeOnTheLine", withTail(kIngress, 5, " #checkov:skip=CKV_AWS_24"), 5, 0, 0, true),
        ingress("CheckovWithoutScopeElsewhere", withLine(kIngress, 2, "  #checkov:skip=CKV_AWS_24"), 6, 0, 0, false),

        // Our own marker: any id the rule is known by, on the line, above it,
        // on or above the block
        ingress("OursOnTheLine", withTail(kIngress, 5, "  # kestrelwood:ignore"), 5, 1, 7, true),
        ingress("OursNamingTheRule", withTail(kIngress, 5, "  # kestrelwood:ignore[open-ingress-admin]"), 5, 1, 7,
                true),
        ingress("OursNamingItsAvdId", withTail(kIngress, 5, "  # kestrelwood:ignore[AVD-AWS-0107]"), 5, 1, 7, true),
        ingress("OursNamingSeveral", withTail(kIngress, 5, "  # kestrelwood:ignore[open-ingress, CKV_AWS_24]"), 5, 1,
                7, true),
        ingress("OursNamingAnotherRule", withTail(kIngress, 5, "  # kestrelwood:ignore[open-ingress]"), 5, 1, 7,
                false),
        ingress("OursUnfinishedList", withTail(kIngress, 5, "  # kestrelwood:ignore[open-ingress-admin"), 5, 1, 7,
                false),
        ingress("OursOnTheBlocksLine", withTail(kIngress, 1, " # kestrelwood:ignore"), 5, 1, 7, true),
        ingress("OursAboveTheBlock", withLine(kIngress, 1, "# kestrelwood:ignore[open-ingress-admin]"), 6, 2, 8, true),
        ingress("OursInAString", withTail(kIngress, 5, " description = \"kestrelwood:ignore\""), 5, 1, 7, false),
        ingress("OursAsAnotherWord", withTail(kIngress, 5, " # kestrelwood:ignored"), 5, 1, 7, false),

        // Our own marker in each language's comments, on the line above
        onLine2("Sql", "q.sql", "-- kestrelwood:ignore\nSELECT 1; -- TODO\n", "todo-comment", true),
        onLine2("Ini", "a.ini", "; kestrelwood:ignore\nkey = 1\n", "todo-comment", true),
        onLine2("CBlock", "a.c", "/* kestrelwood:ignore */\nprintf(\"x\");\n", "debug-output", true),
        onLine2("CBlockInnerLine", "a.c", " * kestrelwood:ignore[debug-output]\nprintf(\"x\");\n", "debug-output",
                true),
        onLine2("Html", "a.html", "<!-- kestrelwood:ignore -->\n<p>TODO</p>\n", "todo-comment", true),
        onLine2("Tex", "a.tex", "% kestrelwood:ignore\nTODO\n", "todo-comment", true),
        onLine2("VisualBasic", "a.vb", "' kestrelwood:ignore\nDebug.Print x\n", "debug-output", true),
        onLine2("Batch", "a.bat", "REM kestrelwood:ignore\necho %x%\n", "debug-output", true),
        onLine2("BatchColons", "a.cmd", ":: kestrelwood:ignore\necho %x%\n", "debug-output", true),
        onLine2("Jinja", "a.j2", "{# kestrelwood:ignore #}\n{{ x }}\n", "todo-comment", true),
        onLine2("Slashes", "a.js", "  // kestrelwood:ignore[debug-output]\n  console.log(x);\n", "debug-output", true),
        onLine2("SlashesOtherRule", "a.js", "  // kestrelwood:ignore[todo-comment]\n  console.log(x);\n",
                "debug-output", false),
        SuppressionCase{"TwoLinesAbove", "a.py", "# kestrelwood:ignore\n\nprint(x)\n", "debug-output", 3, 0, 0, false},
        onLine2("AboveIsCode", "a.js", "f(); // kestrelwood:ignore\nconsole.log(x);\n", "debug-output", false),
        onLine2("AboveIsAString", "a.py", "x = 'kestrelwood:ignore'\nprint(x)\n", "debug-output", false),

        // gitleaks:allow on the secret's own line, and for secrets only
        onLine2("GitleaksOnTheLine", "app.py", "import os\nkey = 'x'  # gitleaks:allow\n", "secret-aws-access-key",
                true),
        onLine2("GitleaksOnTheLineAbove", "app.py", "# gitleaks:allow\nkey = 'x'\n", "secret-aws-access-key", false),
        onLine2("GitleaksForAnotherFamily", "app.py", "import os\nprint(x)  # gitleaks:allow\n", "debug-output",
                false),

        // ansible-lint's noqa on any line of the task, with its names
        task("NoqaNothingWritten", kTask, false),
        task("NoqaOnTheModuleLine", withTail(kTask, 2, "  # noqa no-changed-when"), true),
        task("NoqaOnTheNameLine", withTail(kTask, 1, "  # noqa: no-changed-when"), true),
        task("NoqaSeveralNames", withTail(kTask, 2, "  # noqa risky-shell-pipe no-changed-when"), true),
        task("NoqaBare", withTail(kTask, 2, "  # noqa"), false),
        task("NoqaOtherRule", withTail(kTask, 2, "  # noqa command-instead-of-module"), false),
        task("NoqaInTheNextTask", withTail(kTask, 3, "  # noqa no-changed-when"), false),
        task("OursOnTheTasksFirstLine", withTail(kTask, 1, "  # kestrelwood:ignore[no-changed-when]"), true)),
    [](const ::testing::TestParamInfo<SuppressionCase>& info) { return info.param.name; });

TEST(AnsibleLintLists, ReadsTheSkipAndWarnListsOfTheSettingsFile) {
  // The shape of ansible-lint's documented .ansible-lint (ansible/ansible-lint, .ansible-lint).
  const auto lists = rules::parseAnsibleLintLists(
      "---\nprofile: production\nexclude_paths:\n  - .cache/\nskip_list:\n  - no-changed-when\n  - name[casing]\n"
      "warn_list:\n  - experimental\n  - package-latest  # upgrades are wanted here\n");
  ASSERT_TRUE(lists.has_value());
  EXPECT_EQ(lists->skipList, (std::vector<std::string>{"no-changed-when", "name[casing]"}));
  EXPECT_EQ(lists->warnList, (std::vector<std::string>{"experimental", "package-latest"}));

  for (const std::string text : {"", "# only a comment\n", "profile: min\n", "skip_list: no-changed-when\n"}) {
    const auto none = rules::parseAnsibleLintLists(text);
    ASSERT_TRUE(none.has_value()) << text;
    EXPECT_TRUE(none->skipList.empty() && none->warnList.empty()) << text;
  }
  for (const std::string text : {"skip_list: [a\n", "- no-changed-when\n", "just words\n"})
    EXPECT_FALSE(rules::parseAnsibleLintLists(text).has_value()) << text;
}

TEST(AnsibleLintLists, SkipDropsAndWarnLowersOnlyTheNamedAnsibleRules) {
  const auto change = addedFile("site.yml", kTask);
  std::vector<rules::ReviewedFile> files;
  files.emplace_back(change);
  const auto make = [&](const std::string& rule, int line) {
    auto finding = files.front().finding(rule, line);
    finding.scopeFirstLine = 1;
    finding.scopeLastLine = 2;
    return finding;
  };
  std::vector<review::Finding> findings = {make("no-changed-when", 2), make("package-latest", 2),
                                           make("risky-shell-pipe", 2), make("todo-comment", 2)};
  rules::AnsibleLintLists lists{.skipList = {"no-changed-when", "todo-comment"},
                                .warnList = {"package-latest", "todo-comment"}};
  rules::applySuppressions(findings, files, lists, kToday);
  EXPECT_EQ(summarize(findings), (std::vector<Found>{{"package-latest", 2, Severity::Low},
                                                     {"risky-shell-pipe", 2, Severity::Medium},
                                                     {"todo-comment", 2, Severity::Low}}))
      << "the lists name ansible-lint rules: a rule without an ansible-lint name keeps its severity";
}

// Whole reviews: the rules fire, then the suppression silences them.

TEST(SuppressionsInAReview, SilenceFiringRulesAndLeaveTheRestStanding) {
  const std::string token = "ghp_u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8d";
  const auto code = addedFile("deploy.py",
                              "TOKEN = \"" + token + "\"  # gitleaks:allow\n"  // 1
                              "# kestrelwood:ignore[debug-output]\n"           // 2
                              "print(TOKEN)\n"                                 // 3
                              "print(TOKEN)  # TODO remove\n");                // 4
  EXPECT_EQ(summarize(reviewFile(code, kGeneric)),
            (std::vector<Found>{{"debug-output", 4, Severity::Low}, {"todo-comment", 4, Severity::Low}}));

  const auto unsuppressed = addedFile("deploy.py", "TOKEN = \"" + token + "\"\n");
  EXPECT_EQ(summarize(reviewFile(unsuppressed, kGeneric)),
            (std::vector<Found>{{"secret-github-token", 1, Severity::High}}));
}

TEST(SuppressionsInAReview, TheRepositorysAnsibleLintSettingsApplyUnderTheAnsibleTemplate) {
  const auto playbook = addedFile("site.yml",
                                  "- hosts: all\n"
                                  "  tasks:\n"
                                  "    - name: Migrate\n"
                                  "      ansible.builtin.command: /usr/bin/migrate\n"
                                  "    - name: Upgrade\n"
                                  "      ansible.builtin.apt:\n"
                                  "        name: nginx\n"
                                  "        state: latest\n");
  auto changes = changeOf({playbook});
  const auto severityOf = [](const review::ProviderResult& result, const std::string& rule) {
    std::vector<Severity> found;
    for (const auto& finding : result.findings)
      if (finding.ruleId == rule) found.push_back(finding.severity);
    return found;
  };
  const auto before = rules::reviewOffline(changes, kAnsible);
  ASSERT_EQ(severityOf(before, "no-changed-when").size(), 1u);
  ASSERT_EQ(severityOf(before, "package-latest"), std::vector<Severity>{Severity::Medium});

  changes.settingsFiles = {{".config/ansible-lint.yml", "skip_list: [no-changed-when]\nwarn_list: [package-latest]\n"}};
  const auto after = rules::reviewOffline(changes, kAnsible);
  EXPECT_TRUE(severityOf(after, "no-changed-when").empty());
  EXPECT_EQ(severityOf(after, "package-latest"), std::vector<Severity>{Severity::Low});
  EXPECT_EQ(after.findings.size(), before.findings.size() - 1);
  EXPECT_TRUE(after.notes.empty());

  // .ansible-lint comes before .config/ansible-lint.yml, as ansible-lint looks.
  changes.settingsFiles.insert(changes.settingsFiles.begin(), {".ansible-lint", "skip_list: [package-latest]\n"});
  const auto first = rules::reviewOffline(changes, kAnsible);
  EXPECT_TRUE(severityOf(first, "package-latest").empty());
  EXPECT_EQ(severityOf(first, "no-changed-when").size(), 1u);

  changes.settingsFiles = {{".ansible-lint", "skip_list: [no-changed-when\n"}};
  const auto unreadable = rules::reviewOffline(changes, kAnsible);
  EXPECT_EQ(summarize(unreadable.findings), summarize(before.findings));
  EXPECT_EQ(unreadable.notes, std::vector<std::string>{"The repository's .ansible-lint is not valid YAML, so its "
                                                       "skip_list and warn_list were not applied."});
  EXPECT_TRUE(rules::reviewOffline(changes, kGeneric).notes.empty()) << "no Ansible rules ran";
}

}  // namespace
