// The Ansible rules against ansible-lint's own samples (each excerpt names
// the file of the ansible/ansible-lint repository it comes from): every
// rule fires on the failing ones, on the line that holds the problem, and
// stays silent on the passing ones; then the fixes applied to the file, the
// lines a change did not add, and files that do not parse.
#include <gtest/gtest.h>

#include <string>

#include "tests/service/rules/rules_test_support.hpp"

using namespace kestrelwood;
using namespace kestrelwood::testing;
using review::Severity;

namespace {

/// The lines the findings of `rule` land on, for a new file `text`.
std::vector<int> linesOf(const std::string& rule, const std::string& text) {
  std::vector<int> lines;
  for (const auto& finding : reviewFile(addedFile("playbooks/site.yml", text), kAnsible)) {
    expectDrawsWell(finding);
    if (finding.ruleId == rule) lines.push_back(finding.line);
  }
  return lines;
}

struct SampleCase {
  std::string source;  // where in ansible/ansible-lint the excerpt comes from
  std::string rule;
  std::string yaml;
  std::vector<int> lines;  // empty: a passing sample
};

const std::vector<SampleCase> kAnsibleLintSamples = {
    {"examples/playbooks/rule-no-changed-when-fail.yml", "no-changed-when",
     R"(- name: Fixture for no-changed-when (fail with 3 occurrences)
  hosts: all
  tasks:
    - name: Register command output, but cat still does not change anything
      ansible.builtin.command: cat {{ my_file | quote }}
      register: my_output
    - name: Block level 1
      block:
        - name: Block level 2
          block:
            - name: Basic command task, should fail
              ansible.builtin.command: cat my_file
    - name: Basic shell task, should fail
      shell: cat my_file # noqa: fqcn command-instead-of-shell
)",
     {4, 11, 13}},
    {"examples/playbooks/rule-no-changed-when-pass.yml, command-check-success.yml", "no-changed-when",
     R"(- name: Fixture for no-changed-when (pass)
  hosts: all
  tasks:
    - name: Handle command output with return code
      ansible.builtin.command: cat {{ my_file | quote }}
      register: my_output
      changed_when: my_output.rc != 0
    - name: Command with argument
      command: createfile.sh # noqa: fqcn
      args:
        creates: /tmp/????unknown_files????
    - name: Command with removes check
      ansible.builtin.command: echo blah
      args:
        removes: Z
    - name: Command with inline creates # noqa: no-free-form
      ansible.builtin.command: creates=Z echo blah
    - name: Use shell with inline removes
      shell: removes=Z echo blah
    - name: Command with cmd
      command:
        cmd: echo blah
        creates: Z
    - name: async task
      command: echo blah
      async: 600
      poll: 0
)",
     {}},
    // ansible-lint checks handlers too ("This rule also applies to handlers").
    {"examples/playbooks/command-check-failure.yml, command-check-success.yml", "no-changed-when",
     R"(- hosts: localhost
  tasks:
    - name: Command without checks
      ansible.builtin.command: echo blah
      args:
        chdir: X
    - name: shell without checks
      ansible.builtin.shell: echo blah
      args:
        chdir: X
      async: 600
      poll: 30
- name: Fixture
  hosts: localhost
  handlers:
    - name: Restart something # noqa: fqcn[action-core] no-changed-when
      command: do something
)",
     {3, 7}},  // the handler's noqa names no-changed-when: silenced, as ansible-lint does
    {"examples/playbooks/rule-risky-shell-pipe-fail.yml", "risky-shell-pipe",
     R"(- name: Test fixture for risky-shell-pipe
  hosts: localhost
  become: false
  tasks:
    - name: Pipeline without pipefail
      ansible.builtin.shell: false | cat
      changed_when: false

    - name: Pipeline with or and pipe, no pipefail
      ansible.builtin.shell: false || true | cat
      changed_when: false

    - name: Another one
      ansible.builtin.shell: |
        df | grep '/dev'
      changed_when: false
)",
     {6, 10, 15}},
    {"examples/playbooks/rule-risky-shell-pipe-pass.yml", "risky-shell-pipe",
     R"(- name: Test fixture for risky-shell-pipe
  hosts: localhost
  tasks:
    - name: Pipeline with pipefail
      ansible.builtin.shell: set -o pipefail && false | cat
      changed_when: false
    - name: Pipeline with pipefail, complex set - 1
      ansible.builtin.shell: |
        set -e -x -o pipefail
        false | cat
      changed_when: false
    - name: Pipeline with pipefail not at first line
      ansible.builtin.shell: |
        echo foo
        set -eo pipefail
        false | cat
      changed_when: false
    - name: Shell with or
      ansible.builtin.shell: false || true
      changed_when: false
    - name: "PowerShell with pipefail should be ok, bug #3161"
      ansible.builtin.shell:
        executable: /bin/pwsh
        cmd: |
          $ProgressPreference = 'this | that'
      changed_when: false
    - name: "Pipe only inside a multi-line jinja expression, bug #3879"
      ansible.builtin.shell:
        executable: /usr/bin/bash
        cmd: >-
          echo {{
            values | first
          }}
      changed_when: false
)",
     {}},
    {"ours: Jinja filters, pipefail spellings and ignored errors", "risky-shell-pipe",
     R"(- name: Jinja filter
  ansible.builtin.shell: echo {{ items | join(',') }} > /tmp/x
  changed_when: false
- name: Set with semicolon
  ansible.builtin.shell: |
    set -euxo pipefail;
    getent passwd | wc -l
  changed_when: false
- name: Errors ignored
  ansible.builtin.shell: ps aux | grep x
  ignore_errors: true
  changed_when: false
- name: Pipefail named but not set
  ansible.builtin.shell: echo pipefail | cat
  changed_when: false
)",
     {14}},
    {"examples/playbooks/rule-command-instead-of-module-fail.yml", "command-instead-of-module",
     R"(- name: Test fixture for command-instead-of-module
  hosts: localhost
  tasks:
    - name: Run apt-get update # <-- 1
      ansible.builtin.command: apt-get update
      changed_when: false

    - name: Restart sshd # <-- 2
      ansible.builtin.command: systemctl restart sshd
      changed_when: false

    - name: Run yum update # <-- 3
      ansible.builtin.command: yum update
      changed_when: false
)",
     {5, 9, 13}},
    {"examples/playbooks/rule-command-instead-of-module-pass.yml", "command-instead-of-module",
     R"(- name: Test fixture for command-instead-of-module
  hosts: localhost
  tasks:
    - name: Print current git branch
      ansible.builtin.command: git branch
      changed_when: false
    - name: Install git lfs support
      ansible.builtin.command: git lfs install
      changed_when: false
    - name: Show systemctl service status
      ansible.builtin.command: systemctl status systemd-timesyncd
      changed_when: false
    - name: Set systemd runlevel
      ansible.builtin.command: systemctl set-default multi-user.target
      changed_when: false
    - name: Clear yum cache
      ansible.builtin.command: yum clean all
      changed_when: false
    - name: Clear yum cache (Empty command)
      ansible.builtin.command: ""
      changed_when: false
    - name: Print yum info
      ansible.builtin.command: yum info bash
      changed_when: false
)",
     {}},
    {"examples/playbooks/rule-command-instead-of-shell-fail.yml", "command-instead-of-shell",
     R"(- name: Fixture
  hosts: localhost
  tasks:
    - name: Shell no pipe
      ansible.builtin.shell:
        cmd: echo hello
      changed_when: false

    - name: Shell with jinja filter
      ansible.builtin.shell:
        cmd: echo {{ "hello" | upper }}
      changed_when: false

    - name: Command with executable parameter
      ansible.builtin.shell:
        cmd: clear
      args:
        executable: /bin/bash
      changed_when: false
)",
     {5, 10}},
    {"examples/playbooks/rule-command-instead-of-shell-pass.yml", "command-instead-of-shell",
     R"(- name: Fixture
  hosts: localhost
  tasks:
    - name: Shell with redirect
      ansible.builtin.shell:
        cmd: echo hello >  /tmp/hello
      changed_when: false
    - name: Chain two shell commands
      ansible.builtin.shell:
        cmd: echo hello && echo goodbye
      changed_when: false
    - name: Use variables
      ansible.builtin.shell:
        cmd: echo $HOME $USER
      changed_when: false
    - name: Use [] for globbing
      ansible.builtin.shell:
        cmd: ls foo[1,2,3]
      changed_when: false
    - name: Use shell generator
      ansible.builtin.shell:
        cmd: ls foo{.txt,.xml}
      changed_when: false
    - name: Use shell with cmd
      ansible.builtin.shell:
        cmd: |
          set -x
          ls foo?
      changed_when: false
    - name: Use ! for negation
      ansible.builtin.shell:
        cmd: "! crontab -l"
      changed_when: false
)",
     {}},
    {"test/rules/test_inline_env_var.py (FAIL_PLAY_TASKS)", "inline-env-var",
     R"(- hosts: localhost
  tasks:
  - name: Environment variable with command
    command: HELLO=hello echo $HELLO

  - name: Typo some stuff
    command: crates=/tmp/blah touch /tmp/blah
)",
     {4, 7}},
    {"test/rules/test_inline_env_var.py (SUCCESS_PLAY_TASKS)", "inline-env-var",
     R"(- hosts: localhost
  tasks:
  - name: Use some key-value pairs
    command: chdir=/tmp creates=/tmp/bobbins touch bobbins
  - name: Commands can have flags
    command: abc --xyz=def blah
  - name: Commands can have equals in them
    command: echo "==========="
  - name: Another use of argv
    command:
    args:
      argv:
        - echo
        - testing
  - name: Environment variable with shell
    shell: HELLO=hello echo $HELLO
)",
     {}},
    {"examples/playbooks/package-check-failure.yml", "package-latest",
     R"(- hosts: localhost
  tasks:
    - name: Install ansible
      ansible.builtin.yum: name=ansible state=latest

    - name: Install ansible-lint
      ansible.builtin.pip: name=ansible-lint
      args:
        state: latest

    - name: Install some-package
      ansible.builtin.package:
        name: some-package
        state: latest

    - name: Install ansible with update_only to false
      ansible.builtin.yum:
        name: sudo
        state: latest
        update_only: false

    - name: Install ansible with only_upgrade to false
      ansible.builtin.apt:
        name: sudo
        state: latest
        upgrade: true
        only_upgrade: false
)",
     {4, 9, 14, 19, 25}},
    {"examples/playbooks/package-check-success.yml", "package-latest",
     R"(- hosts: localhost
  tasks:
    - name: Install ansible
      ansible.builtin.yum: name=ansible-2.1.0.0 state=present
    - name: Install ansible-lint
      ansible.builtin.pip: name=ansible-lint
      args:
        state: present
        version: 3.1.2
    - name: Update ansible
      ansible.builtin.yum:
        name: sudo
        state: latest
        update_only: true
    - name: Upgrade ansible
      ansible.builtin.apt:
        name: sudo
        state: latest
        upgrade: true
        only_upgrade: true
)",
     {}},
    {"src/ansiblelint/rules/ignore_errors.py (IGNORE_ERRORS_TRUE and the passing cases)", "ignore-errors",
     R"(- hosts: all
  tasks:
    - name: Run apt-get update
      command: apt-get update
      ignore_errors: true
    - name: Run apt-get update
      command: apt-get update
      ignore_errors: false
    - name: Run apt-get update
      command: apt-get update
      ignore_errors: "{{ ansible_check_mode }}"
    - name: Run apt-get update
      command: apt-get update
      ignore_errors: true
      register: ignore_errors_register
)",
     {5}},
    {"examples/playbooks/rule-risky-octal-fail.yml", "risky-octal",
     R"(- name: Fixture for testing risky-octal rule
  hosts: hosts
  tasks:
    - name: Octal permissions test fail (600)
      ansible.builtin.file:
        path: foo
        mode: 600

    - name: Octal permissions test fail (710)
      ansible.builtin.file:
        path: foo
        mode: 710

    - name: Octal permissions test fail (123)
      ansible.builtin.file:
        path: foo
        mode: 123

    - name: Octal permissions test fail (2000)
      ansible.builtin.file:
        path: bar
        mode: 2000
)",
     {7, 12, 17, 22}},
    // YAML 1.1 reads 0644 as an octal number: a sensible mode.
    {"examples/playbooks/rule-risky-octal-pass.yml, src/ansiblelint/rules/ignore_errors.py (FAILED_WHEN)",
     "risky-octal",
     R"(- name: Fixture for testing risky-octal rule
  hosts: hosts
  tasks:
    - name: Octal permissions test success (0600)
      ansible.builtin.file:
        path: foo
        mode: "0600"
    - name: Octal permissions test success (02000)
      ansible.builtin.file:
        path: bar
        mode: "02000"
    - name: Octal permissions test success (0777)
      ansible.builtin.file: path=baz mode=0777 # noqa: no-free-form
    - name: Permissions test success (0777)
      ansible.builtin.file: path=baz mode=u+rwx # noqa: no-free-form
    - name: Octal permissions test success (777)
      ansible.builtin.file: path=baz mode=777 # noqa: no-free-form
    - name: Disable apport
      lineinfile:
        line: "enabled=0"
        dest: /etc/default/apport
        mode: 0644
        state: present
)",
     {}},
    {"examples/playbooks/rule-risky-file-permissions-fail.yml", "risky-file-permissions",
     R"(- name: FAIL_INI_PRESERVE
  hosts: all
  tasks:
    - name: Ini_file does not accept preserve mode
      community.general.ini_file:
        path: foo
        create: true
        mode: preserve
        section: bar
    - name: Permissions needed if create is used
      community.general.ini_file:
        path: foo
        create: true
        section: bar
    - name: File does not allow preserve value for mode
      ansible.builtin.file:
        path: foo
        mode: preserve
    - name: Permissions missing and might create file # noqa: fqcn[action-core]
      file:
        path: foo
        state: touch
    - name: Permissions missing and might create directory # noqa: fqcn[action-core]
      file:
        path: foo
        state: directory
    - name: Lineinfile when create is true (fqcn)
      ansible.builtin.lineinfile:
        path: foo
        create: true
        line: some content here
    - name: Permissions missing
      # noqa: fqcn[action-core]
      get_url:
        url: http://foo
        dest: foo
    - name: Replace does not allow preserve mode # noqa: fqcn[action-core]
      replace:
        path: foo
        mode: preserve
        regexp: foo
    - name: Permissions is only a comment # noqa: fqcn[action-core]
      file:
        path: foo
        owner: root
        group: root
        state: directory
        # mode: 0755
)",
     {8, 10, 18, 19, 23, 27, 32, 40, 42}},
    {"examples/playbooks/rule-risky-file-permissions-pass.yml", "risky-file-permissions",
     R"(- name: SUCCESS_PERMISSIONS_PRESENT
  hosts: all
  tasks:
    - name: Permissions not missing and numeric
      ansible.builtin.file:
        path: foo
        mode: "0600"
    - name: Permissions not missing and numeric
      ansible.builtin.get_url:
        url: http://foo
        dest: foo
        mode: "0600"
    - name: Permissions missing while state is absent is fine
      ansible.builtin.file:
        path: foo
        state: absent
    - name: Permissions missing while state is file (default) is fine
      ansible.builtin.file:
        path: foo
    - name: Permissions missing while state is link is fine
      ansible.builtin.file:
        path: foo2
        src: foo
        state: link
    - name: File edit when create is false
      ansible.builtin.lineinfile:
        path: foo
        create: false
        line: some content here
    - name: Replace should not require mode
      ansible.builtin.replace:
        path: foo
        regexp: foo
    - name: File with recursive does not require mode
      ansible.builtin.file:
        state: directory
        recurse: true
        path: foo
)",
     {}},
    {"src/ansiblelint/rules/no_log_password.py (NO_LOG_FALSE, NO_LOG_NO, PASSWORD_WITH_LOCK)", "no-log-password",
     R"(- hosts: all
  tasks:
    - name: Use of jinja for no_log is valid
      user:
          name: john_doe
          user_password: "{{ item }}"
          state: absent
      no_log: "{{ False }}"
    - name: Fail when no_log is set to False
      user:
        name: john_doe
        user_password: "{{ item }}"
        state: absent
      with_items:
        - wow
        - now
      no_log: False
    - name: Fail when no_log is set to no
      user:
        name: john_doe
        password: "{{ item }}"
        state: absent
      no_log: no
      loop:
        - wow
        - now
    - name: Fail when password is set and password_lock is true
      user:
        name: "{{ item }}"
        password: "wow"
        password_lock: true
      with_random_choice:
        - ansible
        - lint
)",
     {17, 23, 27}},
    {"src/ansiblelint/rules/no_log_password.py (NO_LOG_UNUSED, NO_LOG_YES, PASSWORD_LOCK_YES)", "no-log-password",
     R"(- hosts: all
  tasks:
    - name: Succeed when no_log is not used but no loop present
      ansible.builtin.user:
        name: john_doe
        password: "wow"
        state: absent
    - name: Succeed when no_log is set to yes
      with_list:
        - name: user
          password: wow
      user:
        name: "{{ item.name }}"
        password: "{{ item.password }}"
        state: absent
      no_log: yes
    - name: Succeed when only password locking account
      user:
        name: "{{ item }}"
        password_lock: yes
      loop: [ansible, lint]
)",
     {}},
    {"examples/playbooks/rule-partial-become-without-become-fail.yml", "partial-become",
     R"(- name: Use of become_user without become at play level
  hosts: localhost
  become_user: root

  tasks:
    - name: A task without issues
      ansible.builtin.debug:
        msg: hello

- name: Use of become_user without become at task level
  hosts: localhost
  tasks:
    - name: Use of become_user without become task
      ansible.builtin.command: whoami
      become_user: postgres
      changed_when: false

- name: Use of become_user without become at task level
  hosts: localhost
  tasks:
    - name: A block with become and become_user on different tasks
      block:
        - name: Sample become
          ansible.builtin.command: whoami
          become_user: true
          changed_when: false
)",
     {3, 15, 25}},
    {"examples/playbooks/rule-partial-become-without-become-pass.yml", "partial-become",
     R"(- name: Test play
  hosts: localhost
  become_user: root
  become: true

  tasks:
    - name: Debug
      ansible.builtin.debug:
        msg: hello

- name: Test play
  hosts: localhost
  tasks:
    - name: Foo
      ansible.builtin.command: whoami
      become_user: postgres
      become: true
      changed_when: false

- name: Test play
  hosts: localhost
  become_user: postgres
  become: true

  tasks:
    - name: Accepts a become from a lower scope
      ansible.builtin.command: whoami
      become: true
      become_user: root
      changed_when: false
)",
     {}},
    {"examples/playbooks/rule_literal_compare_fail.yml", "literal-compare",
     R"(- name: Fixture for literal-compare
  hosts: localhost
  tasks:
    - name: Example task 1 # <-- 1st
      ansible.builtin.debug:
        msg: test
      when: my_var == True

    - name: Example task 2 # <-- 2nd
      ansible.builtin.debug:
        msg: test
      when: my_var == false

    - name: Another example task # <-- 3rd
      ansible.builtin.debug:
        msg: test
      when:
        - my_var == false
)",
     {7, 12, 18}},
    {"examples/playbooks/rule_literal_compare_pass.yml", "literal-compare",
     R"(- name: Fixture for literal-compare
  hosts: localhost
  tasks:
    - name: Example task 1
      ansible.builtin.debug:
        msg: test
      when: my_var
    - name: Another example task
      ansible.builtin.debug:
        msg: test
      when:
        - 1 + 1 == 2
        - true
    - name: Example task 2
      ansible.builtin.debug:
        msg: test
      when: not my_var
)",
     {}},
    {"examples/playbooks/no_relative_paths_fail.yml", "no-relative-paths",
     R"(- name: Fixture for no-relative-paths
  hosts: localhost
  tasks:
    - name: Template example # <-- 1st
      ansible.builtin.template:
        src: ../templates/foo.j2
        dest: /etc/file.conf
        mode: "0644"
    - name: Copy example # <-- 2nd
      ansible.builtin.copy:
        src: ../files/foo.conf
        dest: /etc/foo.conf
        mode: "0644"
)",
     {6, 11}},
    {"examples/playbooks/no_relative_paths_pass.yml", "no-relative-paths",
     R"(- name: Fixture for no-relative-paths
  hosts: localhost
  tasks:
    - name: Content example with no src
      ansible.builtin.copy:
        content: "# This file was moved to /etc/other.conf"
        dest: /etc/mine.conf
        mode: "0644"
    - name: Copy example
      ansible.builtin.copy:
        src: /home/example/files/foo.conf
        dest: /etc/foo.conf
        mode: "0644"
)",
     {}},
    {"examples/playbooks/rule-no-handler-fail.yml, rule-no-handler-pass.yml", "no-handler",
     R"(- name: Example of no-handler rule
  hosts: localhost
  tasks:
    - name: Register result of a task
      ansible.builtin.copy:
        dest: "/tmp/placeholder"
        content: "Ansible made this!"
        mode: "0600"
      register: result # <-- we register the result of the task

    - name: Second command to run
      ansible.builtin.debug:
        msg: The placeholder file was modified!
      when: result.changed # <-- this triggers no-handler rule

    - name: Changed and something else
      ansible.builtin.debug:
        msg: Both
      when: result.changed and other
  handlers:
    - name: Second command to run
      ansible.builtin.debug:
        msg: The placeholder file was modified!
      when: result is changed
)",
     {14}},
    {"src/ansiblelint/rules/latest.md", "latest",
     R"(- name: Example playbook
  hosts: localhost
  tasks:
    - name: Risky use of git module
      ansible.builtin.git:
        repo: "https://github.com/ansible/ansible-lint"
        version: HEAD
    - name: Without a version
      ansible.builtin.git:
        repo: "https://github.com/ansible/ansible-lint"
        dest: /opt/lint
    - name: Safe use of git module
      ansible.builtin.git:
        repo: "https://github.com/ansible/ansible-lint"
        version: abcd1234
)",
     {7, 8}},
};

TEST(AnsibleRules, AgreeWithAnsibleLintOnItsOwnSamples) {
  for (const auto& c : kAnsibleLintSamples) {
    SCOPED_TRACE(c.rule + " on " + c.source);
    EXPECT_EQ(linesOf(c.rule, c.yaml), c.lines);
  }
}

TEST(AnsibleRules, ModulesAreKnownInEverySpelling) {
  const struct {
    std::string task;
    std::string rule;
    bool fires;
  } cases[] = {
      {"- ansible.legacy.shell: cat a | wc -l\n  changed_when: false\n", "risky-shell-pipe", true},
      {"- local_action: command curl -o /tmp/a https://example.com/a\n  changed_when: false\n",
       "command-instead-of-module", true},
      {"- action: shell wget https://example.com/a\n", "no-changed-when", true},
      {"- action: apt name=nginx state=latest\n", "package-latest", true},
      {"- community.general.pacman:\n    name: nginx\n    state: latest\n", "package-latest", true},
      {"- local_action:\n    module: copy\n    src: a\n    dest: /b\n", "risky-file-permissions", true},
      {"- ansible.builtin.copy: src=a dest=/b\n", "risky-file-permissions", true},
      {"- ansible.builtin.copy: src=a dest=/b mode=0644\n", "risky-file-permissions", false},
      // Another collection's module of the same name is not Ansible's.
      {"- example.tools.shell: cat a | wc -l\n", "risky-shell-pipe", false},
      {"- example.tools.apt:\n    name: nginx\n    state: latest\n", "package-latest", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.task);
    EXPECT_EQ(!linesOf(c.rule, c.task).empty(), c.fires);
  }
}

/// The finding of `rule` in a new file `text`, which must carry a fix that
/// replaces the line it names; the file with that fix applied.
std::string fixed(const std::string& text, const std::string& rule) {
  const auto file = addedFile("tasks/main.yml", text);
  for (const auto& finding : reviewFile(file, kAnsible)) {
    if (finding.ruleId != rule) continue;
    EXPECT_TRUE(finding.fix.has_value()) << rule;
    if (!finding.fix) return {};
    EXPECT_EQ(finding.codeLanguage, "yaml");
    EXPECT_EQ(finding.fix->startLine, finding.line) << "the fix replaces the line the card names";
    EXPECT_EQ(finding.fix->originalLines.size(), 1u);
    expectDrawsWell(finding);
    return applyFix(file.newText, *finding.fix);
  }
  ADD_FAILURE() << "no " << rule;
  return {};
}

TEST(AnsibleRules, FixesReplaceTheLineThatHoldsTheProblem) {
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
      {"- yum: name=git state=latest\n", "package-latest", "- yum: name=git state=present\n"},
      {"- file:\n    path: /srv\n    state: directory\n    mode: 755\n", "risky-octal",
       "- file:\n    path: /srv\n    state: directory\n    mode: \"0755\"\n"},
      {"- copy: {src: a, dest: /b, mode: 640}\n", "risky-octal", "- copy: {src: a, dest: /b, mode: \"0640\"}\n"},
      {"- file:\n    path: /tmp\n    state: directory\n    mode: 1777\n", "risky-octal",
       "- file:\n    path: /tmp\n    state: directory\n    mode: \"1777\"\n"},
      {"- name: Add users\n  user:\n    name: \"{{ item.name }}\"\n    password: \"{{ item.pw }}\"\n  loop: \"{{ users }}\"\n",
       "no-log-password",
       "- name: Add users\n  no_log: true\n  user:\n    name: \"{{ item.name }}\"\n    password: \"{{ item.pw }}\"\n"
       "  loop: \"{{ users }}\"\n"},
      {"- mysql_user:\n    name: \"{{ item }}\"\n    login_password: x\n  loop: [a, b]\n  no_log: false\n",
       "no-log-password",
       "- mysql_user:\n    name: \"{{ item }}\"\n    login_password: x\n  loop: [a, b]\n  no_log: true\n"},
      {"- debug: msg=x\n  when: my_var == True\n", "literal-compare", "- debug: msg=x\n  when: my_var\n"},
      {"- debug: msg=x\n  when:\n    - result.ok != true\n", "literal-compare",
       "- debug: msg=x\n  when:\n    - not result.ok\n"},
      {"- ansible.builtin.shell: echo hello\n  changed_when: false\n", "command-instead-of-shell",
       "- ansible.builtin.command: echo hello\n  changed_when: false\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    EXPECT_EQ(fixed(c.before, c.rule), c.after);
  }
}

TEST(AnsibleRules, NoFixWhereTheEditWouldNotBeMechanical) {
  const auto file = addedFile("tasks/main.yml",
                              "- shell: >\n"                               // 1
                              "    cat a |\n"                              // 2
                              "    sort\n"                                 // 3
                              "  changed_when: false\n"                    // 4
                              "- {user: {name: '{{ item }}', password: x}, loop: [a]}\n"  // 5
                              "- file: {path: /a, state: directory, mode: 680}\n"  // 6
                              "- file: {path: /b, state: touch, mode: 0200}\n"     // 7
                              "- template: {src: a.j2, dest: /c}\n"                // 8
                              "- debug: {msg: x}\n"                                // 9
                              "  when: x == true and y\n");                        // 10
  const auto findings = reviewFile(file, kAnsible);
  EXPECT_EQ(summarize(findings), (std::vector<Found>{{"risky-shell-pipe", 2, Severity::Medium},
                                                     {"no-log-password", 5, Severity::Medium},
                                                     {"risky-octal", 6, Severity::Medium},
                                                     {"risky-octal", 7, Severity::Medium},
                                                     {"risky-file-permissions", 8, Severity::Low},
                                                     {"literal-compare", 10, Severity::Low}}));
  for (const auto& finding : findings) {
    EXPECT_FALSE(finding.fix) << finding.ruleId;
    expectDrawsWell(finding);
  }
}

TEST(AnsibleRules, FindingsCoverWhatTheChangeAddedAndNameTheirTask) {
  const auto file = changedFile("roles/web/tasks/main.yml",
                                " - name: Old mode, new owner\n"  // 1
                                "   file:\n"                      // 2
                                "     path: /srv\n"               // 3
                                "     state: directory\n"         // 4
                                "     mode: 755\n"                // 5
                                "+    owner: www\n"               // 6
                                " - name: Old command\n"          // 7
                                "   command: /usr/bin/setup\n"    // 8
                                "+  become: true\n"               // 9
                                "\n"                              // 10
                                " # the next task\n"              // 11
                                " - name: Untouched\n"            // 12
                                "   shell: cat a | sort\n");      // 13
  const auto findings = reviewFile(file, kAnsible);
  // The mode was there before the change; a task that lacks something is
  // reported on the line the change added to it, with the task as its scope.
  ASSERT_EQ(summarize(findings), (std::vector<Found>{{"no-changed-when", 9, Severity::Low}}));
  EXPECT_EQ(findings[0].scopeFirstLine, 7);
  EXPECT_EQ(findings[0].scopeLastLine, 9);
  EXPECT_FALSE(findings[0].fix);
}

TEST(AnsibleRules, ATaskFilesBecomeUserMayTakeBecomeFromItsPlay) {
  const std::string task = "- name: As postgres\n  command: psql -c 'select 1'\n  become_user: postgres\n  changed_when: false\n";
  EXPECT_EQ(summarize(reviewFile(addedFile("roles/db/tasks/main.yml", task), kAnsible)),
            (std::vector<Found>{{"partial-become", 3, Severity::Low}}));
  const std::string play = "- hosts: db\n  become: true\n  tasks:\n    - name: As postgres\n      command: psql\n"
                           "      become_user: postgres\n      changed_when: false\n";
  EXPECT_TRUE(reviewFile(addedFile("site.yml", play), kAnsible).empty());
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
