// The Ansible rules: fixtures that fire and ones that must not, the line a
// finding lands on, fixes applied to the file, and files that do not parse.
#include <gtest/gtest.h>

#include <string>

#include "tests/service/rules/rules_test_support.hpp"

using namespace kestrelwood;
using namespace kestrelwood::testing;
using review::Severity;

namespace {

struct AnsibleCase {
  std::string name;
  std::string path;
  std::string marked;
  std::vector<Found> expected;
};

const std::vector<AnsibleCase> kCases = {
    {"a playbook with one problem per task",
     "site.yml",
     "+- hosts: web\n"                                                       // 1
     "+  become: true\n"                                                     // 2
     "+  tasks:\n"                                                           // 3
     "+    - name: Fetch installer\n"                                        // 4
     "+      ansible.builtin.shell: curl -sSL https://example.com/i | sh\n"  // 5
     "+    - name: Install nginx\n"                                          // 6
     "+      apt:\n"                                                         // 7
     "+        name: nginx\n"                                                // 8
     "+        state: latest\n"                                              // 9
     "+    - name: Copy config\n"                                            // 10
     "+      copy:\n"                                                        // 11
     "+        src: nginx.conf\n"                                            // 12
     "+        dest: /etc/nginx/nginx.conf\n"                                // 13
     "+        mode: 644\n"                                                  // 14
     "+    - name: Write motd\n"                                             // 15
     "+      template:\n"                                                    // 16
     "+        src: motd.j2\n"                                               // 17
     "+        dest: /etc/motd\n"                                            // 18
     "+    - name: Create user\n"                                            // 19
     "+      user:\n"                                                        // 20
     "+        name: deploy\n"                                               // 21
     "+        password: \"{{ deploy_password }}\"\n"                        // 22
     "+    - name: Try something\n"                                          // 23
     "+      command: /usr/bin/true\n"                                       // 24
     "+      changed_when: false\n"                                          // 25
     "+      ignore_errors: yes\n",                                          // 26
     {{"command-instead-of-module", 5, Severity::Low},
      {"no-changed-when", 5, Severity::Medium},
      {"risky-shell-pipe", 5, Severity::Medium},
      {"package-latest", 9, Severity::Medium},
      {"risky-octal", 14, Severity::Medium},
      {"risky-file-permissions", 16, Severity::Medium},
      {"no-log-password", 22, Severity::Low},
      {"ignore-errors", 26, Severity::Low}}},
    {"the same tasks done right",
     "site.yml",
     "+- hosts: web\n"
     "+  tasks:\n"
     "+    - name: Fetch installer\n"
     "+      ansible.builtin.get_url:\n"
     "+        url: https://example.com/i\n"
     "+        dest: /tmp/i\n"
     "+        mode: \"0755\"\n"
     "+    - name: Count users\n"
     "+      shell: set -o pipefail && getent passwd | wc -l\n"
     "+      register: users\n"
     "+      changed_when: false\n"
     "+    - name: Install nginx\n"
     "+      apt: name=nginx state=present\n"
     "+    - name: Upgrade only\n"
     "+      apt:\n"
     "+        name: nginx\n"
     "+        state: latest\n"
     "+        only_upgrade: true\n"
     "+    - name: Create user\n"
     "+      user:\n"
     "+        name: deploy\n"
     "+        password: \"{{ deploy_password }}\"\n"
     "+        update_password: on_create\n"
     "+      no_log: true\n"
     "+    - name: Probe\n"
     "+      command: /usr/bin/probe\n"
     "+      register: probe\n"
     "+      ignore_errors: true\n"
     "+      changed_when: false\n"
     "+    - name: Build\n"
     "+      command: make install\n"
     "+      args:\n"
     "+        creates: /opt/a\n"
     "+    - name: Status\n"
     "+      command: systemctl status nginx\n"
     "+      changed_when: false\n"
     "+    - name: Absent file\n"
     "+      file:\n"
     "+        path: /tmp/x\n"
     "+        state: absent\n",
     {}},
    {"tasks in blocks and rescue sections",
     "roles/web/tasks/main.yml",
     "+- name: Group\n"
     "+  block:\n"
     "+    - name: Inner\n"
     "+      shell: \"echo hi | tee /tmp/x\"\n"
     "+  rescue:\n"
     "+    - name: Recover\n"
     "+      ansible.builtin.command:\n"
     "+        cmd: wget https://example.com/a\n"
     "+        creates: /opt/a\n"
     "+  ignore_errors: true\n",
     {{"ignore-errors", 10, Severity::Low},
      {"no-changed-when", 4, Severity::Medium},
      {"risky-shell-pipe", 4, Severity::Medium},
      {"command-instead-of-module", 7, Severity::Low}}},
    {"only changed tasks count, on their first added line unless the key itself is added",
     "roles/db/handlers/main.yml",
     " - name: Old task\n"
     "   shell: cat /etc/passwd | grep root\n"
     " - name: Changed task\n"
     "   command: ls /tmp\n"
     "+  register: listing\n"
     " - name: Changed state\n"
     "   yum:\n"
     "     name: httpd\n"
     "+    state: latest\n",
     {{"no-changed-when", 5, Severity::Medium}, {"package-latest", 9, Severity::Medium}}},
};

TEST(AnsibleRules, FixturesFireExactlyAsExpected) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto findings = reviewFile(changedFile(c.path, c.marked), kAnsible);
    auto expected = c.expected;
    // Compare as sets: the order is checked once, in the provider's tests.
    const auto byPlace = [](const Found& a, const Found& b) {
      return std::tie(a.line, a.rule) < std::tie(b.line, b.rule);
    };
    auto actual = summarize(findings);
    std::sort(actual.begin(), actual.end(), byPlace);
    std::sort(expected.begin(), expected.end(), byPlace);
    EXPECT_EQ(actual, expected);
    for (const auto& finding : findings) expectDrawsWell(finding);
  }
}

/// The file after applying the fix of the finding of `rule`.
std::string fixed(const repository::FileChange& file, const std::string& rule) {
  for (const auto& finding : reviewFile(file, kAnsible))
    if (finding.ruleId == rule) {
      EXPECT_TRUE(finding.fix.has_value()) << rule;
      if (!finding.fix) return {};
      EXPECT_EQ(finding.codeLanguage, "yaml");
      return applyFix(file.newText, *finding.fix);
    }
  ADD_FAILURE() << "no " << rule;
  return {};
}

TEST(AnsibleRules, FixesEditTheOffendingScalarOnly) {
  const struct {
    std::string before;
    std::string rule;
    std::string after;
  } cases[] = {
      {"- name: Count\n  shell: getent passwd | wc -l  # users\n  changed_when: false\n", "risky-shell-pipe",
       "- name: Count\n  shell: set -o pipefail && getent passwd | wc -l  # users\n  changed_when: false\n"},
      {"- shell: 'ps aux | grep [n]ginx'\n  changed_when: false\n", "risky-shell-pipe",
       "- shell: 'set -o pipefail && ps aux | grep [n]ginx'\n  changed_when: false\n"},
      {"- shell:\n    cmd: \"cat a | sort\"\n  changed_when: false\n", "risky-shell-pipe",
       "- shell:\n    cmd: \"set -o pipefail && cat a | sort\"\n  changed_when: false\n"},
      {"- apt:\n    name: git\n    state: \"latest\"\n", "package-latest",
       "- apt:\n    name: git\n    state: \"present\"\n"},
      {"- file:\n    path: /srv\n    state: directory\n    mode: 755\n", "risky-octal",
       "- file:\n    path: /srv\n    state: directory\n    mode: \"0755\"\n"},
      {"- copy: {src: a, dest: /b, mode: 0640}\n", "risky-octal", "- copy: {src: a, dest: /b, mode: \"0640\"}\n"},
      {"- name: Add user\n  user:\n    name: bob\n    password: \"{{ pw }}\"\n", "no-log-password",
       "- name: Add user\n  no_log: true\n  user:\n    name: bob\n    password: \"{{ pw }}\"\n"},
      {"- mysql_user:\n    name: app\n    login_password: x\n  no_log: false\n", "no-log-password",
       "- mysql_user:\n    name: app\n    login_password: x\n  no_log: true\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    EXPECT_EQ(fixed(addedFile("tasks/main.yml", c.before), c.rule), c.after);
  }
}

TEST(AnsibleRules, NoFixWhereTheEditWouldNotBeMechanical) {
  const auto file = addedFile("tasks/main.yml",
                              "- shell: >\n"
                              "    cat a |\n"
                              "    sort\n"
                              "  changed_when: false\n"
                              "- {name: add, user: {name: bob, password: x}}\n");
  const auto findings = reviewFile(file, kAnsible);
  ASSERT_EQ(summarize(findings), (std::vector<Found>{{"risky-shell-pipe", 1, Severity::Medium},
                                                     {"no-log-password", 5, Severity::Low}}));
  for (const auto& finding : findings) {
    EXPECT_FALSE(finding.fix) << finding.ruleId;
    EXPECT_TRUE(finding.suggestedLines.empty()) << finding.ruleId;
  }
}

TEST(AnsibleRules, AFileThatIsNotYamlGetsANoteAndTheGeneralRules) {
  const auto result = rules::reviewOffline(
      changeOf({addedFile("roles/web/tasks/main.yml", "- name: x\n  shell: [unclosed | grep\n  # TODO\n")}), kAnsible);
  EXPECT_EQ(summarize(result.findings), (std::vector<Found>{{"todo-comment", 3, Severity::Low}}));
  EXPECT_EQ(result.notes,
            std::vector<std::string>{"The Ansible rules skipped roles/web/tasks/main.yml: not valid YAML."});
}

TEST(AnsibleRules, RunOnlyOnAnsibleFilesOfTheAnsibleTemplate) {
  const std::string task = "- name: t\n  shell: ls | wc -l\n";
  EXPECT_TRUE(reviewFile(addedFile("tasks/main.yml", task), kTerraform).empty());
  EXPECT_TRUE(reviewFile(addedFile("tasks/main.yml", task), kGeneric).empty());
  EXPECT_FALSE(reviewFile(addedFile("tasks/main.yml", task), kBoth).empty());
  EXPECT_TRUE(reviewFile(addedFile("docs/example.yml", task), kAnsible).empty());
  EXPECT_TRUE(reviewFile(addedFile("roles/web/defaults/main.yml", "shell: ls | wc -l\nmode: 644\n"), kAnsible).empty());
}

TEST(AnsibleRules, EachDocumentOfAFileKeepsItsLineNumbers) {
  const auto findings = reviewFile(addedFile("tasks/main.yml",
                                             "- shell: ls | wc\n"
                                             "  changed_when: false\n"
                                             "---\n"
                                             "# second\n"
                                             "- shell: ls | wc\n"
                                             "  changed_when: false\n"),
                                   kAnsible);
  EXPECT_EQ(summarize(findings), (std::vector<Found>{{"risky-shell-pipe", 1, Severity::Medium},
                                                     {"risky-shell-pipe", 5, Severity::Medium}}));
  ASSERT_TRUE(findings[1].fix);
  EXPECT_EQ(findings[1].fix->startLine, 5);
}

TEST(AnsibleRules, OddYamlIsReadWithoutFailing) {
  for (const std::string& text : {
           std::string("- &a {shell: \"ls | wc\"}\n- *a\n"),
           std::string("- name: x\n  block: &b\n    - shell: ls\n  rescue: *b\n"),
           std::string("---\n- hosts: all\n  tasks:\n---\n- command: ls\n"),
           std::string("- ? [complex, key]\n  : value\n"),
           std::string(", a\n"),  // read as a stream, yaml-cpp never ends on this
           std::string("- shell: ls | wc\n---\n,\n---\n- shell: ls | wc\n"),
           std::string(40000, '[') + std::string(40000, ']'),
           std::string("- shell: \"\\x00\xff\xfe\"\n"),
       }) {
    const auto result = rules::reviewOffline(changeOf({addedFile("tasks/main.yml", text)}), kAnsible);
    for (const auto& finding : result.findings) {
      EXPECT_GE(finding.line, 1);
      EXPECT_LE(finding.line, std::max<int>(1, static_cast<int>(std::count(text.begin(), text.end(), '\n'))));
    }
  }
}

}  // namespace
