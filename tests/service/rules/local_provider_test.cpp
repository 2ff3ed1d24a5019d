// The offline provider as the service sees it: its identity, the order and
// uniqueness of its findings, masking in what it shows, and inputs that
// must neither crash nor hang it.
#include <gtest/gtest.h>

#include <string>

#include "tests/service/rules/rules_test_support.hpp"

using namespace kestrelwood;
using namespace kestrelwood::testing;
using review::Severity;

namespace {

TEST(LocalProvider, IsTheAlwaysAvailableOfflineReviewer) {
  const auto provider = rules::makeLocalProvider();
  EXPECT_EQ(provider->type(), "local");
  EXPECT_EQ(provider->name(), "Kestrelwood rules (offline)");
  EXPECT_TRUE(provider->available());

  const auto changes = changeOf({addedFile("a.py", "print(1)  # TODO\n")});
  const auto result = provider->review({changes, kGeneric});
  EXPECT_EQ(summarize(result.findings),
            (std::vector<Found>{{"debug-output", 1, Severity::Low}, {"todo-comment", 1, Severity::Low}}));
  EXPECT_TRUE(result.notes.empty());
}

TEST(LocalProvider, OrdersByFileLineAndSeverityAndReportsEachRuleOncePerLine) {
  const auto changes = changeOf({
      addedFile("b.py", "x = 1  # TODO\nkeys = ['AKIAIOSFODNN7EXAMPLE', 'AKIAIOSFODNN7EXAMPLF']  # TODO\n"),
      addedFile("a.tf",
                "resource \"aws_s3_bucket\" \"b\" {\n"
                "  acl = \"public-read\" # FIXME\n"
                "}\n"),
  });
  EXPECT_EQ(summarize(rules::reviewOffline(changes, kTerraform).findings),
            (std::vector<Found>{{"aws-s3-no-public-access-block", 1, Severity::Medium},
                                {"aws-s3-public-acl", 2, Severity::High},
                                {"todo-comment", 2, Severity::Low},
                                {"todo-comment", 1, Severity::Low},
                                {"secret-aws-access-key", 2, Severity::High},
                                {"todo-comment", 2, Severity::Low}}));
}

TEST(LocalProvider, ShowsSecretsMaskedEvenInSuggestedLines) {
  const std::string token = "ghp_u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8d";
  const auto file = addedFile("sg.tf",
                              "resource \"aws_security_group_rule\" \"r\" {\n"
                              "  type        = \"ingress\"\n"
                              "  from_port   = 22\n"
                              "  to_port     = 22\n"
                              "  cidr_blocks = [\"0.0.0.0/0\"] # " +
                                  token +
                                  "\n"
                                  "}\n");
  const auto findings = reviewFile(file, kTerraform);
  const auto open =
      std::find_if(findings.begin(), findings.end(), [](const auto& f) { return f.ruleId == "open-ingress-admin"; });
  ASSERT_NE(open, findings.end());
  ASSERT_TRUE(open->fix);
  EXPECT_EQ(open->suggestedLines, std::vector<std::string>{"  cidr_blocks = [\"10.0.0.0/8\"] # ghp_…"});
  EXPECT_EQ(open->fix->replacementLines, std::vector<std::string>{"  cidr_blocks = [\"10.0.0.0/8\"] # " + token});
  for (const auto& finding : findings)
    EXPECT_EQ(review::renderSuggestionMessage(finding).find(token), std::string::npos) << finding.ruleId;
}

TEST(LocalProvider, AValueFoundAsASecretIsMaskedWhereverItShows) {
  // Nothing on the Terraform line says the value is a secret; the
  // assignment in the other file does.
  const std::string value = "Zx8pQ2mW9vL4tR7yB1nK6hJ3";
  const auto changes = changeOf({
      addedFile("app.env", "api_key = \"" + value + "\"\n"),
      addedFile("sg.tf",
                "resource \"aws_vpc_security_group_ingress_rule\" \"r\" {\n"
                "  cidr_ipv4 = \"0.0.0.0/0\" # " +
                    value +
                    "\n"
                    "}\n"),
  });
  const auto findings = rules::reviewOffline(changes, kTerraform).findings;
  ASSERT_EQ(summarize(findings),
            (std::vector<Found>{{"secret-generic", 1, Severity::Medium}, {"open-ingress", 2, Severity::Medium}}));
  EXPECT_EQ(findings[1].suggestedLines, std::vector<std::string>{"  cidr_ipv4 = \"10.0.0.0/8\" # Zx8p…"});
  EXPECT_EQ(findings[1].fix->replacementLines, std::vector<std::string>{"  cidr_ipv4 = \"10.0.0.0/8\" # " + value});
}

/// Every finding names a file of the change and one of its added lines.
void expectOnAddedLines(const repository::ChangeSet& changes, const std::vector<review::Finding>& findings) {
  for (const auto& finding : findings) {
    const auto file =
        std::find_if(changes.files.begin(), changes.files.end(), [&](const auto& f) { return f.path == finding.file; });
    ASSERT_NE(file, changes.files.end()) << finding.file;
    bool added = false;
    for (const auto& hunk : file->hunks)
      for (const auto& line : hunk.lines)
        added = added || (line.kind == repository::LineKind::Added && line.newNumber == finding.line);
    EXPECT_TRUE(added) << finding.ruleId << " on " << finding.file << ":" << finding.line;
  }
}

TEST(LocalProvider, HugeAndHostileLinesEndQuickly) {
  // Megabyte lines that repeat every keyword the scanners look for, with
  // unbalanced brackets, NUL bytes and invalid UTF-8. A quadratic scan or a
  // recursive one would not come back from these.
  std::string pieces[] = {"AKIA",
                          "ghp_",
                          "eyJ",
                          "eyJa.eyJb.",
                          "://a:b@",
                          "key=",
                          "password: ",
                          "-----BEGIN ",
                          "-----END PRIVATE KEY",
                          "sk-",
                          "xoxb-",
                          "{",
                          "[",
                          "(",
                          "\"",
                          "<<EOF",
                          "/*",
                          "#",
                          "TODO ",
                          std::string("\0\xff\xfe", 3),
                          "0.0.0.0/0",
                          "\"*\"",
                          "s3:*",
                          "|",
                          "- ",
                          ": "};
  std::string hostile;
  while (hostile.size() < (1u << 20))
    for (const auto& piece : pieces) hostile += piece;
  const std::string runs = std::string(1u << 20, 'A') + " " + std::string(1u << 20, '{') + std::string(1u << 20, '-');
  for (const auto& line : {hostile, runs}) {
    const auto changes = changeOf({
        changedFile("main.tf", " resource \"aws_security_group\" \"x\" {\n+" + line + "\n }\n"),
        addedFile("site.yml", "- hosts: all\n  tasks:\n    - shell: " + line + "\n"),
        addedFile("tasks/main.yml", line),
        addedFile("app.ts", line),
    });
    const auto result = rules::reviewOffline(changes, kBoth);
    expectOnAddedLines(changes, result.findings);
    for (const auto& finding : result.findings) {
      // Messages stay short: a finding never copies a huge line into its texts.
      EXPECT_LT(finding.explanation.size(), 1000u) << finding.ruleId;
      if (finding.fix) {
        EXPECT_EQ(finding.fix->originalLines.size(), 1u);
      }
    }
  }
}

TEST(LocalProvider, DeletedAndEmptyFilesGiveNothing) {
  repository::FileChange deleted;
  deleted.path = "old.tf";
  deleted.kind = repository::ChangeKind::Deleted;
  deleted.removedLines = 3;
  const auto changes = changeOf({deleted, addedFile("empty.yml", ""), changedFile("same.py", " x = 1\n")});
  const auto result = rules::reviewOffline(changes, kBoth);
  EXPECT_TRUE(result.findings.empty());
  EXPECT_TRUE(result.notes.empty());
}

}  // namespace
