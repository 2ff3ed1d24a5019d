// A finding keeps its fingerprint while the lines it concerns keep their
// text, wherever they move, and gets a new one when those lines change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/core/history/finding_fingerprint.hpp"
#include "service/core/history/sha256.hpp"
#include "tests/service/change_builder.hpp"

namespace kestrelwood::history {
namespace {

using testing::ChangeLine;

TEST(Sha256, MatchesThePublishedDigests) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: the length no longer fits the first padded block.
  EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha256Hex(std::string(1'000'000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

/// A change of one file whose every line is added; `wholeText` false drops
/// the file's whole text, as for a file no reviewer reads whole.
repository::ChangeSet changeOf(const std::string& path, const std::vector<std::string>& lines, bool wholeText = true) {
  std::vector<ChangeLine> changeLines;
  for (const auto& line : lines) changeLines.push_back({true, line});
  repository::ChangeSet changes;
  changes.files.push_back(testing::fileChangeOf(path, changeLines));
  if (!wholeText) changes.files.back().newText.clear();
  return changes;
}

review::Finding findingAt(const std::string& rule, int line, int scopeFirst = 0, int scopeLast = 0) {
  review::Finding finding;
  finding.ruleId = rule;
  finding.title = "Security group open to the world";
  finding.file = "main.tf";
  finding.line = line;
  finding.scopeFirstLine = scopeFirst;
  finding.scopeLastLine = scopeLast;
  return finding;
}

const std::vector<std::string> kBlock = {
    "resource \"aws_security_group\" \"web\" {",
    "  ingress {",
    "    cidr_blocks = [\"0.0.0.0/0\"]",
    "  }",
    "}",
};

std::vector<std::string> withLinesAbove(std::vector<std::string> lines, int count) {
  lines.insert(lines.begin(), static_cast<std::size_t>(count), "# an unrelated comment");
  return lines;
}

TEST(FindingFingerprint, SurvivesMovesAndUnrelatedEditsButNotAChangedLine) {
  const auto before = fingerprintFinding(changeOf("main.tf", kBlock), findingAt("AWS-0107", 3));
  EXPECT_EQ(before.size(), 16u);

  auto reindented = kBlock;
  reindented[2] = "\tcidr_blocks   =  [\"0.0.0.0/0\"]  ";
  auto changedLine = kBlock;
  changedLine[2] = "    cidr_blocks = [\"0.0.0.0/1\"]";
  auto otherLineOfTheBlock = kBlock;
  otherLineOfTheBlock[0] = "resource \"aws_security_group\" \"api\" {";

  struct Case {
    const char* edit;
    repository::ChangeSet changes;
    review::Finding finding;
    bool same;
  } cases[] = {
      {"lines added above", changeOf("main.tf", withLinesAbove(kBlock, 7)), findingAt("AWS-0107", 10), true},
      {"the block moved below other blocks", changeOf("main.tf", withLinesAbove(kBlock, 40)), findingAt("AWS-0107", 43), true},
      {"only whitespace changed", changeOf("main.tf", reindented), findingAt("AWS-0107", 3), true},
      {"another line of the block changed", changeOf("main.tf", otherLineOfTheBlock), findingAt("AWS-0107", 3), true},
      {"only the hunks were loaded", changeOf("main.tf", kBlock, false), findingAt("AWS-0107", 3), true},
      {"the concerned line changed", changeOf("main.tf", changedLine), findingAt("AWS-0107", 3), false},
      {"another rule on the line", changeOf("main.tf", kBlock), findingAt("AWS-0104", 3), false},
      {"the same text in another file", changeOf("other.tf", kBlock), [] {
         auto finding = findingAt("AWS-0107", 3);
         finding.file = "other.tf";
         return finding;
       }(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fingerprintFinding(c.changes, c.finding) == before, c.same) << c.edit;
  }
}

TEST(FindingFingerprint, AScopedFindingConcernsItsWholeBlock) {
  const auto before = fingerprintFinding(changeOf("main.tf", kBlock), findingAt("AWS-0107", 3, 1, 5));
  auto renamed = kBlock;
  renamed[0] = "resource \"aws_security_group\" \"api\" {";
  EXPECT_NE(fingerprintFinding(changeOf("main.tf", renamed), findingAt("AWS-0107", 3, 1, 5)), before);
  EXPECT_EQ(fingerprintFinding(changeOf("main.tf", withLinesAbove(kBlock, 2)), findingAt("AWS-0107", 5, 3, 7)), before);
  EXPECT_EQ(fingerprintFinding(changeOf("main.tf", kBlock, false), findingAt("AWS-0107", 3, 1, 5)), before);
}

TEST(FindingFingerprint, AFindingWithoutARuleIdIsKnownByItsTitle) {
  auto finding = findingAt("", 3);
  const auto titled = fingerprintFinding(changeOf("main.tf", kBlock), finding);
  finding.title = "Another title";
  EXPECT_NE(fingerprintFinding(changeOf("main.tf", kBlock), finding), titled);
  finding.line = 0;  // about the file as a whole: the same wherever its lines go
  EXPECT_EQ(fingerprintFinding(changeOf("main.tf", withLinesAbove(kBlock, 3)), finding),
            fingerprintFinding(changeOf("main.tf", kBlock), finding));
}

}  // namespace
}  // namespace kestrelwood::history
