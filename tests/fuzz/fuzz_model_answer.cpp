// A model's answer read into findings, against a fixed small change. The
// input is the answer text, anything at all. Properties:
// - nothing crashes or hangs; the only failure is a ReviewError of the
//   provider kind (an answer without a review);
// - each finding names a file of the change and an added line of it, once
//   per file, line and title; its title is one line of bounded length;
// - a fix's original lines are the file's own lines from its start line and
//   include an added line, so an apply can only touch what the change added;
// - the message drawn from each finding is made without failing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "service/core/review/suggestion_message.hpp"
#include "service/core/review_error.hpp"
#include "service/providers/model/answer_reader.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/service/change_builder.hpp"

using namespace kestrelwood;

namespace {

const repository::ChangeSet& sampleChange() {
  static const repository::ChangeSet changes = [] {
    repository::ChangeSet c;
    c.workTree = "/tmp/repo";
    c.files.push_back(testing::fileChangeOf("main.tf", {{false, "resource \"aws_security_group\" \"web\" {"},
                                                        {true, "  ingress {"},
                                                        {true, "    from_port   = 22"},
                                                        {true, "    cidr_blocks = [\"0.0.0.0/0\"]"},
                                                        {false, "  }"},
                                                        {true, "}"}}));
    c.files.push_back(testing::fileChangeOf("roles/web/tasks/main.yml", {{false, "- name: install"},
                                                                         {true, "  shell: curl x | sh"},
                                                                         {false, "  become: true"}}));
    return c;
  }();
  return changes;
}

bool isAddedLine(const repository::FileChange& file, int number) {
  for (const auto& hunk : file.hunks)
    for (const auto& line : hunk.lines)
      if (line.kind == repository::LineKind::Added && line.newNumber == number) return true;
  return false;
}

std::vector<std::string> fileLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) lines.emplace_back(text.substr(start, end - start));
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  const auto& changes = sampleChange();
  providers::ModelAnswer read;
  try {
    read = providers::readModelAnswer(answer, changes, "fuzz");
  } catch (const review::ReviewError& error) {
    FUZZ_CHECK(error.kind() == review::ErrorKind::ProviderFailure, "an unreadable answer is a provider failure");
    return 0;
  }

  std::set<std::tuple<std::string, int, std::string>> seen;
  for (const auto& finding : read.findings) {
    const auto file = std::find_if(changes.files.begin(), changes.files.end(),
                                   [&](const repository::FileChange& f) { return f.path == finding.file; });
    FUZZ_CHECK(file != changes.files.end(), "a finding names a file of the change");
    FUZZ_CHECK(isAddedLine(*file, finding.line), "a finding sits on an added line");
    FUZZ_CHECK(finding.title.find('\n') == std::string::npos && !finding.title.empty(), "a title is one line");
    FUZZ_CHECK(finding.title.size() < 400, "a title is bounded");
    std::string lower = finding.title;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    FUZZ_CHECK(seen.emplace(finding.file, finding.line, lower).second, "no repeated finding");
    if (finding.fix) {
      const auto lines = fileLines(file->newText);
      const auto& fix = *finding.fix;
      FUZZ_CHECK(fix.startLine >= 1 && fix.startLine - 1 + fix.originalLines.size() <= lines.size(),
                 "a fix lies within the file");
      bool touchesAdded = false;
      for (std::size_t i = 0; i < fix.originalLines.size(); ++i) {
        FUZZ_CHECK(fix.originalLines[i] == lines[fix.startLine - 1 + i], "a fix's original lines are the file's");
        touchesAdded = touchesAdded || isAddedLine(*file, fix.startLine + static_cast<int>(i));
      }
      FUZZ_CHECK(touchesAdded, "a fix covers an added line");
      for (const auto& line : fix.replacementLines) FUZZ_CHECK(line.find('\n') == std::string::npos, "replacement lines are lines");
    }
    (void)review::renderSuggestionMessage(finding);
  }
  return 0;
}
