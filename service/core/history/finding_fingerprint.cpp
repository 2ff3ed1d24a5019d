#include "service/core/history/finding_fingerprint.hpp"

#include <algorithm>

#include "service/core/history/sha256.hpp"

namespace kestrelwood::history {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

const repository::FileChange* changeOf(const repository::ChangeSet& changes, const std::string& file) {
  const auto found = std::find_if(changes.files.begin(), changes.files.end(),
                                  [&](const repository::FileChange& change) { return change.path == file; });
  return found == changes.files.end() ? nullptr : &*found;
}

/// Lines `first`..`last` (1-based, new-file numbering) of the reviewed
/// version, joined by line breaks.
std::string linesOfWholeText(std::string_view text, int first, int last) {
  std::string joined;
  int number = 1;
  while (number <= last && !text.empty()) {
    const auto newline = text.find('\n');
    const auto line = text.substr(0, newline);
    if (number >= first) {
      joined.append(line);
      joined.push_back('\n');
    }
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
    ++number;
  }
  return joined;
}

/// The same lines as the hunks hold them (a file loaded without its whole text).
std::string linesOfHunks(const repository::FileChange& change, int first, int last) {
  std::string joined;
  for (const auto& hunk : change.hunks) {
    for (const auto& line : hunk.lines) {
      if (line.kind == repository::LineKind::Removed || line.newNumber < first || line.newNumber > last) continue;
      joined.append(line.text());
      joined.push_back('\n');
    }
  }
  return joined;
}

std::string concernedText(const repository::ChangeSet& changes, const review::Finding& finding) {
  const bool scoped = finding.scopeFirstLine > 0 && finding.scopeLastLine >= finding.scopeFirstLine;
  const int first = scoped ? finding.scopeFirstLine : finding.line;
  const int last = scoped ? finding.scopeLastLine : finding.line;
  if (first < 1) return {};
  const auto* change = changeOf(changes, finding.file);
  if (!change) return {};
  return change->newText.empty() ? linesOfHunks(*change, first, last) : linesOfWholeText(change->newText, first, last);
}

}  // namespace

std::string collapseWhitespace(std::string_view text) {
  std::string collapsed;
  collapsed.reserve(text.size());
  bool pendingSpace = false;
  for (const char c : text) {
    if (isSpace(c)) {
      pendingSpace = !collapsed.empty();
      continue;
    }
    if (pendingSpace) collapsed.push_back(' ');
    pendingSpace = false;
    collapsed.push_back(c);
  }
  return collapsed;
}

std::string fingerprintFinding(const repository::ChangeSet& changes, const review::Finding& finding) {
  const std::string& rule = finding.ruleId.empty() ? finding.title : finding.ruleId;
  // NUL separators: no rule, path or text can run into the next part.
  std::string material = rule;
  material.push_back('\0');
  material.append(finding.file);
  material.push_back('\0');
  material.append(collapseWhitespace(concernedText(changes, finding)));
  return sha256Hex(material).substr(0, 16);
}

}  // namespace kestrelwood::history
