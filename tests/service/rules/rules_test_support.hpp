#pragma once
// Builds changes in memory for the offline reviewer's tests, applies fixes
// the way the apply layer does, and checks how a message draws on the page.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "service/core/repository/change_set.hpp"
#include "service/core/review/finding.hpp"
#include "service/core/review/suggestion_message.hpp"
#include "service/core/rules/local_provider.hpp"
#include "tests/service/change_builder.hpp"

namespace kestrelwood::testing {

/// A file of the change from a marked text: each line starts with '+' (an
/// added line) or ' ' (an unchanged line); the marker is not part of the
/// file. Line endings are kept as written, so "\r\n" makes a CRLF file.
inline repository::FileChange changedFile(const std::string& path, std::string_view marked) {
  std::vector<ChangeLine> lines;
  bool finalNewline = false;
  std::size_t start = 0;
  while (start < marked.size()) {
    auto end = marked.find('\n', start);
    finalNewline = end != std::string_view::npos;
    if (!finalNewline) end = marked.size();
    const auto raw = marked.substr(start, end - start);
    start = end + 1;
    lines.push_back({!raw.empty() && raw.front() == '+', raw.empty() ? raw : raw.substr(1)});
  }
  return fileChangeOf(path, lines, finalNewline);
}

/// A new file: every line added.
inline repository::FileChange addedFile(const std::string& path, std::string_view text) {
  std::string marked;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    marked += "+" + std::string(text.substr(start, end - start)) + (end < text.size() ? "\n" : "");
    start = end + 1;
  }
  return changedFile(path, marked);
}

inline repository::ChangeSet changeOf(std::vector<repository::FileChange> files) {
  repository::ChangeSet changes;
  changes.workTree = "/tmp/repo";
  changes.baseBranch = "main";
  changes.targetBranch = "feature";
  changes.files = std::move(files);
  return changes;
}

constexpr review::ProjectTemplates kGeneric{};
constexpr review::ProjectTemplates kTerraform{.terraform = true, .ansible = false};
constexpr review::ProjectTemplates kAnsible{.terraform = false, .ansible = true};
constexpr review::ProjectTemplates kBoth{.terraform = true, .ansible = true};

inline std::vector<review::Finding> reviewFile(const repository::FileChange& file, review::ProjectTemplates templates) {
  return rules::reviewOffline(changeOf({file}), templates).findings;
}

/// What a test expects of a finding.
struct Found {
  std::string rule;
  int line = 0;
  review::Severity severity = review::Severity::Medium;
  bool operator==(const Found&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Found& found) {
  return out << found.rule << "@" << found.line << "/" << review::severityWord(found.severity);
}

inline std::vector<Found> summarize(const std::vector<review::Finding>& findings) {
  std::vector<Found> out;
  for (const auto& finding : findings) out.push_back({finding.ruleId, finding.line, finding.severity});
  return out;
}

/// The text after applying `fix` as the apply layer does: the original lines
/// must be there (compared without a trailing '\r'), and each written line
/// takes the line ending of the line it replaces.
inline std::string applyFix(std::string_view text, const review::Fix& fix) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  const bool finalNewline = !text.empty() && text.back() == '\n';
  const auto first = static_cast<std::size_t>(fix.startLine - 1);
  if (fix.startLine < 1 || first + fix.originalLines.size() > lines.size()) {
    ADD_FAILURE() << "the fix lies outside the file";
    return std::string(text);
  }
  bool crlf = false;
  for (std::size_t i = 0; i < fix.originalLines.size(); ++i) {
    std::string line = lines[first + i];
    crlf = !line.empty() && line.back() == '\r';
    if (crlf) line.pop_back();
    EXPECT_EQ(line, fix.originalLines[i]) << "original line " << fix.startLine + static_cast<int>(i);
  }
  std::vector<std::string> written;
  for (const auto& line : fix.replacementLines) written.push_back(line + (crlf ? "\r" : ""));
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first),
              lines.begin() + static_cast<std::ptrdiff_t>(first + fix.originalLines.size()));
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(first), written.begin(), written.end());
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += lines[i] + (i + 1 < lines.size() || finalNewline ? "\n" : "");
  return out;
}

/// Checks that the finding's message draws on the page as meant: one text
/// section whose first line is the bold title, the suggested lines as the
/// one code block, and nothing outside the block that the page would take
/// for a key point, a file reference, a heading or a numbered item.
inline void expectDrawsWell(const review::Finding& finding) {
  const auto message = review::renderSuggestionMessage(finding);
  SCOPED_TRACE(message);
  const auto fence = message.find("```");
  const auto outside = message.substr(0, fence);
  std::vector<std::string> lines;
  std::istringstream in(outside);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "**" + finding.title + " (" + finding.ruleId + ")**");
  EXPECT_EQ(lines.front().find("**", 2), lines.front().size() - 2) << "only the title's own bold markers";

  static const std::regex keyPoint(R"((^\s*[-*]\s+\*\*)|([lL][iI][nN][eE] \d)|(src/\w)|(^\s*\d+\.\s))");
  static const std::regex fileReference(R"(\b[\w/.-]+\.(js|ts|py|rs|go|java|cpp|c|h|yml|yaml|json|md|txt|sh)\b)");
  static const std::regex sectionCut(R"((^#{1,3}\s)|(\d+\.\s\*\*)|(^\*\*))");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_FALSE(std::regex_search(lines[i], keyPoint)) << "key point: " << lines[i];
    EXPECT_FALSE(std::regex_search(lines[i], fileReference)) << "file reference: " << lines[i];
    if (i > 0) {
      EXPECT_FALSE(std::regex_search(lines[i], sectionCut)) << "section cut: " << lines[i];
    }
  }

  if (finding.suggestedLines.empty()) {
    EXPECT_EQ(fence, std::string::npos);
    return;
  }
  ASSERT_NE(fence, std::string::npos);
  std::string body;
  for (const auto& line : finding.suggestedLines) body += line + "\n";
  EXPECT_EQ(message.substr(fence), "```" + finding.codeLanguage + "\n" + body + "```");
}

}  // namespace kestrelwood::testing
