#include "service/providers/model/answer_reader.hpp"

#include <gtest/gtest.h>

#include "service/core/review_error.hpp"
#include "tests/service/change_builder.hpp"

namespace kestrelwood::providers {
namespace {

using testing::fileChangeOf;

/// main.tf: lines 1-2 unchanged, 3-5 added, 6 unchanged.
repository::ChangeSet sampleChange() {
  repository::ChangeSet changes;
  changes.workTree = "/tmp/repo";
  changes.files.push_back(fileChangeOf("main.tf", {{false, "resource \"aws_security_group_rule\" \"ssh\" {"},
                                                   {false, "  type = \"ingress\""},
                                                   {true, "  from_port = 22"},
                                                   {true, "  to_port = 22"},
                                                   {true, "  cidr_blocks = [\"0.0.0.0/0\"]"},
                                                   {false, "}"}}));
  return changes;
}

const std::string kOpenSsh =
    R"({"file": "main.tf", "start_line": 5, "end_line": 5, "severity": "HIGH", "category": "Security",
        "title": "SSH open to the world", "explanation": "Anyone can try to log in.",
        "recommendation": "Allow only the internal network.",
        "existing_lines": ["  cidr_blocks = [\"0.0.0.0/0\"]"], "improved_lines": ["  cidr_blocks = [\"10.0.0.0/8\"]"]})";

TEST(AnswerReader, FindsTheDocumentWhereverTheModelPutIt) {
  const std::string document = R"({"summary": "One problem.", "findings": [)" + kOpenSsh + "]}";
  const std::vector<std::string> answers = {
      document,
      "Here is my review:\n```json\n" + document + "\n```\nHope this helps {really}.",
      "Sure! " + document + " Let me know if you want more {details}.",
      "```\n" + document + "\n```",
      "[" + kOpenSsh + "]",
  };
  for (const auto& answer : answers) {
    const auto read = readModelAnswer(answer, sampleChange(), "claude");
    ASSERT_EQ(read.findings.size(), 1u) << answer;
    const auto& finding = read.findings[0];
    EXPECT_EQ(finding.file, "main.tf");
    EXPECT_EQ(finding.line, 5);
    EXPECT_EQ(finding.severity, review::Severity::High);
    EXPECT_EQ(finding.category, "security");
    EXPECT_EQ(finding.ruleId, "claude/security");
    EXPECT_EQ(finding.title, "SSH open to the world");
    EXPECT_EQ(finding.recommendation, "Allow only the internal network.");
    EXPECT_EQ(finding.suggestedLines, (std::vector<std::string>{"  cidr_blocks = [\"10.0.0.0/8\"]"}));
    EXPECT_EQ(finding.codeLanguage, "hcl");
    ASSERT_TRUE(finding.fix.has_value());
    EXPECT_EQ(finding.fix->startLine, 5);
    EXPECT_EQ(finding.fix->originalLines, (std::vector<std::string>{"  cidr_blocks = [\"0.0.0.0/0\"]"}));
  }
}

TEST(AnswerReader, RefusesAnAnswerWithoutADocument) {
  for (const std::string& answer : std::vector<std::string>{"", "I could not review this.", "{\"summary\": \"no list\"}", "```json\n{broken\n```",
                                   std::string(100000, '{')}) {
    EXPECT_THROW(readModelAnswer(answer, sampleChange(), "codex"), review::ReviewError) << answer.substr(0, 40);
  }
}

TEST(AnswerReader, DropsFindingsOutsideTheChangedLinesAndRepeats) {
  struct Case {
    const char* what;
    std::string finding;
    bool kept;
    int line;
  };
  const std::vector<Case> cases = {
      {"unknown file", R"({"file": "other.tf", "start_line": 3, "title": "x"})", false, 0},
      {"path outside the tree", R"({"file": "../../etc/passwd", "start_line": 3, "title": "x"})", false, 0},
      {"unchanged line", R"({"file": "main.tf", "start_line": 1, "title": "x"})", false, 0},
      {"range reaching an added line", R"({"file": "main.tf", "start_line": 1, "end_line": 4, "title": "range"})", true, 3},
      {"past the end", R"({"file": "main.tf", "start_line": 60, "title": "x"})", false, 0},
      {"no line", R"({"file": "main.tf", "title": "x"})", false, 0},
      {"negative line", R"({"file": "main.tf", "start_line": -4, "title": "x"})", false, 0},
      {"line as text", R"({"file": "./main.tf", "start_line": "4", "title": "text line"})", true, 4},
      {"diff prefix", R"({"file": "b/main.tf", "line": 3, "title": "prefixed"})", true, 3},
      {"no title, explanation instead", R"({"file": "main.tf", "start_line": 3, "explanation": "Port 22 is open."})", true, 3},
      {"no title at all", R"({"file": "main.tf", "start_line": 3})", false, 0},
      {"not an object", R"("main.tf:3 bad")", false, 0},
  };
  for (const auto& c : cases) {
    const auto read = readModelAnswer("{\"findings\": [" + c.finding + "]}", sampleChange(), "gemini");
    EXPECT_EQ(read.findings.size(), c.kept ? 1u : 0u) << c.what;
    EXPECT_EQ(read.dropped, c.kept ? 0 : 1) << c.what;
    if (c.kept && !read.findings.empty()) {
      EXPECT_EQ(read.findings[0].line, c.line) << c.what;
    }
  }

  const auto repeated = readModelAnswer("{\"findings\": [" + kOpenSsh + "," + kOpenSsh + "]}", sampleChange(), "gemini");
  EXPECT_EQ(repeated.findings.size(), 1u);
  EXPECT_EQ(repeated.dropped, 1);
}

TEST(AnswerReader, MakesAFixOnlyWhereTheExistingLinesStandInTheChange) {
  const auto fixFor = [](const std::string& start, const std::string& existing) {
    const auto read = readModelAnswer(R"({"findings": [{"file": "main.tf", "start_line": )" + start +
                                          R"(, "end_line": 5, "title": "t", "existing_lines": )" + existing +
                                          R"(, "improved_lines": ["  to_port = 2222"]}]})",
                                      sampleChange(), "ollama");
    return read.findings.empty() ? std::optional<review::Fix>() : read.findings[0].fix;
  };
  // The model's number is off by one: found by content nearby.
  const auto moved = fixFor("3", R"(["  to_port = 22"])");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->startLine, 4);
  // Lines the file does not hold (here: a masked or invented text): no fix.
  EXPECT_FALSE(fixFor("4", R"(["  to_port = 23"])"));
  // Unchanged lines only: no fix, even though they match.
  EXPECT_FALSE(fixFor("3", R"(["resource \"aws_security_group_rule\" \"ssh\" {"])"));
  // Existing lines given as one text with line breaks.
  const auto joined = fixFor("3", R"("  from_port = 22\n  to_port = 22")");
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->originalLines.size(), 2u);
}

TEST(AnswerReader, KeepsHostileTextOnOneLineAndBounded) {
  const std::string title = "**bold**\n\n```\nbreak out\n" + std::string(5000, 'T');
  std::string escaped;
  for (char c : title) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
  const auto read = readModelAnswer(R"({"findings": [{"file": "main.tf", "start_line": 3, "title": ")" + escaped + "\"}]}",
                                    sampleChange(), "openai");
  ASSERT_EQ(read.findings.size(), 1u);
  EXPECT_EQ(read.findings[0].title.find('\n'), std::string::npos);
  EXPECT_LT(read.findings[0].title.size(), 200u);
}

}  // namespace
}  // namespace kestrelwood::providers
