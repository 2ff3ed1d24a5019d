// The linters' machine outputs as the reviewer reads them: recorded
// outputs of each tool (and for ansible-lint, which is not installed here,
// outputs written from its documented Code Climate format), with the
// garbage a broken or different tool version might print.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "service/core/rules/masking.hpp"
#include "service/providers/linters/ansible_lint_output.hpp"
#include "service/providers/linters/cppcheck_output.hpp"
#include "service/providers/linters/linter_command.hpp"
#include "service/providers/linters/shellcheck_output.hpp"
#include "service/providers/linters/yamllint_output.hpp"

using namespace kestrelwood;
using namespace kestrelwood::providers;
using review::Severity;

namespace {

struct Problem {
  std::string file;
  int line;
  std::string ruleId;
  Severity severity;
  std::string message;
  bool operator==(const Problem&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Problem& problem) {
  return out << "{" << problem.file << ":" << problem.line << " " << problem.ruleId << " "
             << review::severityWord(problem.severity) << " \"" << problem.message << "\"}";
}

struct ParseCase {
  std::string name;
  LinterOutputParser parse;
  std::string output;
  std::optional<std::vector<Problem>> expected;  // nullopt: unreadable
};

std::ostream& operator<<(std::ostream& out, const ParseCase& c) { return out << c.name; }

class LinterOutput : public ::testing::TestWithParam<ParseCase> {};

TEST_P(LinterOutput, ReadsProblemsOrRefusesTheOutput) {
  const auto& c = GetParam();
  const auto parsed = c.parse(c.output);
  if (!c.expected) {
    EXPECT_FALSE(parsed.has_value());
    return;
  }
  ASSERT_TRUE(parsed.has_value());
  std::vector<Problem> problems;
  for (const auto& problem : *parsed)
    problems.push_back({problem.file, problem.line, problem.ruleId, problem.severity, problem.message});
  EXPECT_EQ(problems, *c.expected);
}

const std::string kShellcheckRecorded =
    R"({"comments":[{"file":"./b.bash","line":1,"endLine":1,"column":6,"endColumn":8,"level":"info","code":2086,)"
    R"("message":"Double quote to prevent globbing and word splitting.","fix":{"replacements":[{"column":6,)"
    R"("endColumn":6,"endLine":1,"insertionPoint":"afterEnd","line":1,"precedence":7,"replacement":"\""}]}},)"
    R"({"file":"./dir/a.sh","line":3,"endLine":3,"column":1,"endColumn":4,"level":"warning","code":2034,)"
    R"("message":"foo appears unused. Verify use (or export if used externally).","fix":null},)"
    R"({"file":"./dir/a.sh","line":3,"endLine":3,"column":5,"endColumn":9,"level":"style","code":2006,)"
    R"("message":"Use $(...) notation instead of legacy backticks `...`.","fix":null},)"
    R"({"file":"./dir/a.sh","line":4,"endLine":4,"column":9,"endColumn":11,"level":"error","code":1073,)"
    R"("message":"Couldn't parse this test expression.","fix":null}]})";

const std::string kAnsibleLintRecorded = R"([
  {"check_name": "no-changed-when", "categories": ["command-shell", "idempotency"],
   "url": "https://ansible.readthedocs.io/projects/lint/rules/no-changed-when/", "severity": "major",
   "description": "Commands should not change things if nothing needs doing.",
   "fingerprint": "0f1e", "location": {"path": "./site.yml", "lines": {"begin": 7}}},
  {"check_name": "yaml[truthy]", "categories": ["formatting", "yaml"], "severity": "minor",
   "description": "Truthy value should be one of [false, true]", "fingerprint": "aa01",
   "location": {"path": "roles/web/tasks/main.yml", "positions": {"begin": {"line": 3, "column": 11}}}},
  {"check_name": "risky-shell-pipe", "categories": ["command-shell"], "severity": "blocker",
   "description": "Shells that use pipes should set the pipefail option.",
   "content": {"body": "Task/Handler: shell curl x | sh"}, "fingerprint": "bb02",
   "location": {"path": "site.yml", "lines": {"begin": {"line": 12, "column": 3}}}},
  {"check_name": "[E301] Commands should not change things if nothing needs doing",
   "severity": "info", "description": "Commands should not change things if nothing needs doing",
   "location": {"path": "old.yml", "lines": {"begin": 2}}}
])";

INSTANTIATE_TEST_SUITE_P(
    Tables, LinterOutput,
    ::testing::Values(
        // shellcheck -f json1
        ParseCase{
            "ShellcheckRecorded", parseShellcheckOutput, kShellcheckRecorded,
            std::vector<Problem>{
                {"b.bash", 1, "SC2086", Severity::Low, "Double quote to prevent globbing and word splitting."},
                {"dir/a.sh", 3, "SC2034", Severity::Medium,
                 "foo appears unused. Verify use (or export if used externally)."},
                {"dir/a.sh", 3, "SC2006", Severity::Low, "Use $(...) notation instead of legacy backticks `...`."},
                {"dir/a.sh", 4, "SC1073", Severity::Medium, "Couldn't parse this test expression."}}},
        ParseCase{"ShellcheckNothingFound", parseShellcheckOutput, "{\"comments\":[]}\n", std::vector<Problem>{}},
        ParseCase{"ShellcheckEmpty", parseShellcheckOutput, "\n", std::vector<Problem>{}},
        ParseCase{"ShellcheckPlainText", parseShellcheckOutput, "In a.sh line 2:\necho $1\n", std::nullopt},
        ParseCase{"ShellcheckCutShort", parseShellcheckOutput, kShellcheckRecorded.substr(0, 300), std::nullopt},
        ParseCase{"ShellcheckJsonFormatNotJson1", parseShellcheckOutput,
                  R"([{"file":"a.sh","line":1,"level":"info","code":2086,"message":"m"}])", std::nullopt},
        ParseCase{"ShellcheckLineAsText", parseShellcheckOutput,
                  R"({"comments":[{"file":"a.sh","line":"1","level":"info","code":2086,"message":"m"}]})",
                  std::nullopt},
        ParseCase{"ShellcheckNoCode", parseShellcheckOutput,
                  R"({"comments":[{"file":"a.sh","line":1,"level":"info","message":"m"}]})", std::nullopt},

        // yamllint -f parsable
        ParseCase{"YamllintRecorded", parseYamllintOutput,
                  "./x.yaml:1:5: [error] trailing spaces (trailing-spaces)\n"
                  "./x.yaml:2:8: [warning] too few spaces after comma (commas)\n"
                  "./x.yaml:6:1: [error] duplication of key \"key\" in mapping (key-duplicates)\n"
                  "./bad.yml:2:1: [error] syntax error: expected the node content, but found '<stream end>' "
                  "(syntax)\n",
                  std::vector<Problem>{
                      {"x.yaml", 1, "trailing-spaces", Severity::Low, "trailing spaces"},
                      {"x.yaml", 2, "commas", Severity::Low, "too few spaces after comma"},
                      {"x.yaml", 6, "key-duplicates", Severity::Medium, "duplication of key \"key\" in mapping"},
                      {"bad.yml", 2, "syntax", Severity::Medium,
                       "syntax error: expected the node content, but found '<stream end>'"}}},
        ParseCase{"YamllintOddNamesAndEndings", parseYamllintOutput,
                  "./deploy:prod/v1:2:3.yml:4:1: [warning] truthy value should be one of [false, true] (truthy)\r\n"
                  "\n"
                  "./a.yml:9:2: [error] wrong thing (see the docs!)\n",
                  std::vector<Problem>{{"deploy:prod/v1:2:3.yml", 4, "truthy", Severity::Low,
                                        "truthy value should be one of [false, true]"},
                                       {"a.yml", 9, "yamllint", Severity::Medium, "wrong thing (see the docs!)"}}},
        ParseCase{"YamllintNothingFound", parseYamllintOutput, "", std::vector<Problem>{}},
        ParseCase{"YamllintTraceback", parseYamllintOutput,
                  "Traceback (most recent call last):\n  File \"/usr/bin/yamllint\", line 33, in <module>\n",
                  std::nullopt},
        ParseCase{"YamllintOtherLevel", parseYamllintOutput, "a.yml:1:1: [info] something (rule)\n", std::nullopt},
        ParseCase{"YamllintColoredFormat", parseYamllintOutput,
                  "a.yml\n  1:5       error    trailing spaces  (trailing-spaces)\n", std::nullopt},
        ParseCase{"YamllintHugeLineNumber", parseYamllintOutput,
                  "a.yml:99999999999999999999:1: [error] trailing spaces (trailing-spaces)\n", std::nullopt},

        // cppcheck --template={file}:{line}:{column}:{severity}:{id}:{message}
        ParseCase{"CppcheckRecorded", parseCppcheckOutput,
                  "src/h.hpp:2:20:performance:passedByValue:Function parameter 's' should be passed by const "
                  "reference.\n"
                  "src/m.c:4:4:error:arrayIndexOutOfBounds:Array 'a[10]' accessed at index 10, which is out of "
                  "bounds.\n"
                  "src/m.c:7:3:error:memleak:Memory leak: p\n"
                  "src/m.c:5:11:style:unreadVariable:Variable 'p' is assigned a value that is never used.\n"
                  "src/w.c:3:9:warning:uninitvar:Uninitialized variable: x\n",
                  std::vector<Problem>{{"src/h.hpp", 2, "passedByValue", Severity::Low,
                                        "Function parameter 's' should be passed by const reference."},
                                       {"src/m.c", 4, "arrayIndexOutOfBounds", Severity::High,
                                        "Array 'a[10]' accessed at index 10, which is out of bounds."},
                                       {"src/m.c", 7, "memleak", Severity::High, "Memory leak: p"},
                                       {"src/m.c", 5, "unreadVariable", Severity::Low,
                                        "Variable 'p' is assigned a value that is never used."},
                                       {"src/w.c", 3, "uninitvar", Severity::Medium, "Uninitialized variable: x"}}},
        ParseCase{"CppcheckNothingFound", parseCppcheckOutput, "", std::vector<Problem>{}},
        ParseCase{"CppcheckUsageError", parseCppcheckOutput,
                  "cppcheck: error: could not find or open any of the paths given.\n", std::nullopt},
        ParseCase{"CppcheckDefaultTemplate", parseCppcheckOutput,
                  "src/m.c:4:4: error: Array 'a[10]' accessed at index 10 [arrayIndexOutOfBounds]\n  a[10] = 0;\n",
                  std::nullopt},
        ParseCase{"CppcheckNoId", parseCppcheckOutput, "m.c:1:1:error:\n", std::nullopt},

        // ansible-lint -f codeclimate
        ParseCase{
            "AnsibleLintDocumentedShapes", parseAnsibleLintOutput, kAnsibleLintRecorded,
            std::vector<Problem>{
                {"site.yml", 7, "no-changed-when", Severity::Low,
                 "Commands should not change things if nothing needs doing."},
                {"roles/web/tasks/main.yml", 3, "yaml[truthy]", Severity::Low,
                 "Truthy value should be one of [false, true]"},
                {"site.yml", 12, "risky-shell-pipe", Severity::Medium,
                 "Shells that use pipes should set the pipefail option. (Task/Handler: shell curl x | sh)"},
                {"old.yml", 2, "E301", Severity::Low, "Commands should not change things if nothing needs doing"}}},
        // A rule of the project's warn_list: "level" is "warning" whatever its severity.
        ParseCase{"AnsibleLintWarnListLevel", parseAnsibleLintOutput,
                  R"([{"check_name": "no-changed-when", "severity": "major", "level": "warning",)"
                  R"( "description": "d", "location": {"path": "site.yml", "lines": {"begin": 3}}},)"
                  R"( {"check_name": "risky-shell-pipe", "severity": "major", "level": "error",)"
                  R"( "description": "e", "location": {"path": "site.yml", "lines": {"begin": 5}}}])",
                  std::vector<Problem>{{"site.yml", 3, "no-changed-when", Severity::Low, "d"},
                                       {"site.yml", 5, "risky-shell-pipe", Severity::Medium, "e"}}},
        ParseCase{"AnsibleLintNothingFound", parseAnsibleLintOutput, "[]\n", std::vector<Problem>{}},
        ParseCase{"AnsibleLintSummaryText", parseAnsibleLintOutput,
                  "WARNING  Listing 1 violation(s) that are fatal\nno-changed-when: Commands should not change\n",
                  std::nullopt},
        ParseCase{"AnsibleLintObject", parseAnsibleLintOutput, R"({"problems": []})", std::nullopt},
        ParseCase{
            "AnsibleLintNoLocation", parseAnsibleLintOutput,
            R"([{"check_name": "name[missing]", "severity": "major", "description": "All tasks should be named."}])",
            std::nullopt}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST(LinterOutput, EachToolsRecommendationPointsAtItsRule) {
  const auto shell = parseShellcheckOutput(kShellcheckRecorded);
  ASSERT_TRUE(shell && !shell->empty());
  EXPECT_EQ(shell->front().recommendation, "See https://www.shellcheck.net/wiki/SC2086.");

  const auto yaml = parseYamllintOutput("a.yml:1:5: [error] trailing spaces (trailing-spaces)\n");
  ASSERT_TRUE(yaml && !yaml->empty());
  EXPECT_EQ(yaml->front().recommendation,
            "See https://yamllint.readthedocs.io/en/stable/rules.html#module-yamllint.rules.trailing_spaces.");

  const auto ansible = parseAnsibleLintOutput(kAnsibleLintRecorded);
  ASSERT_TRUE(ansible && ansible->size() == 4);
  EXPECT_EQ((*ansible)[0].recommendation, "See https://ansible.readthedocs.io/projects/lint/rules/no-changed-when/.");
  EXPECT_EQ((*ansible)[1].recommendation, "See https://ansible.readthedocs.io/projects/lint/rules/yaml/.");
}

TEST(LinterOutput, FindingsNameTheToolAndShowTheMessageMasked) {
  const std::string token = "ghp_u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8d";
  LinterProblem problem;
  problem.file = "config.yml";
  problem.line = 4;
  problem.ruleId = "key-duplicates";
  problem.severity = Severity::Medium;
  problem.message = "duplication of key \"" + token + "\" in mapping";
  problem.recommendation = "See the docs.";

  const auto finding = findingOf("yamllint", problem, rules::KnownSecrets{});
  EXPECT_EQ(finding.category, "yamllint:key-duplicates");
  EXPECT_EQ(finding.ruleId, "key-duplicates");
  EXPECT_EQ(finding.file, "config.yml");
  EXPECT_EQ(finding.line, 4);
  EXPECT_EQ(finding.severity, Severity::Medium);
  EXPECT_EQ(finding.explanation, "duplication of key \"ghp_…\" in mapping");
  EXPECT_EQ(finding.title, "Duplication of key \"ghp_…\" in mapping");
  EXPECT_FALSE(finding.fix.has_value());
  EXPECT_TRUE(finding.suggestedLines.empty());

  // A value the change shows to be a secret elsewhere is masked too.
  rules::KnownSecrets known;
  known.add("Zx8pQ2mW9vL4tR7yB1nK6hJ3");
  problem.message = "duplication of key \"Zx8pQ2mW9vL4tR7yB1nK6hJ3\" in mapping";
  EXPECT_EQ(findingOf("yamllint", problem, known).explanation.find("Zx8pQ2mW9vL4tR7yB1nK6hJ3"), std::string::npos);
}

TEST(LinterOutput, TitlesAreTheFirstSentenceKeptShort) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Double quote to prevent globbing and word splitting.", "Double quote to prevent globbing and word splitting"},
      {"foo appears unused. Verify use (or export if used externally).", "Foo appears unused"},
      {"trailing spaces", "Trailing spaces"},
      {"Memory leak: p", "Memory leak: p"},
      {"  first line\nsecond.", "First line second"},
      {std::string(130, 'A'), std::string(120, 'A') + "…"},
      // 59 two-byte letters then more: the cut falls between characters.
      {"x" +
           [] {
             std::string s;
             for (int i = 0; i < 70; ++i) s += "é";
             return s;
           }(),
       "X" +
           [] {
             std::string s;
             for (int i = 0; i < 59; ++i) s += "é";
             return s;
           }() +
           "…"},
  };
  for (const auto& [message, title] : cases) EXPECT_EQ(titleOf(message), title) << message;
}

}  // namespace
