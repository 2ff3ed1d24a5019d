#pragma once
// A changed file built in memory, as the repository layer would give it: one
// hunk over the whole file, each line added or unchanged, new-file numbers.
#include <string>
#include <string_view>
#include <vector>

#include "service/core/repository/change_set.hpp"

namespace kestrelwood::testing {

struct ChangeLine {
  bool added = false;
  std::string_view text;  // without its line feed (a '\r' stays part of it)
};

/// The file's text is the lines joined by line feeds, with one after the
/// last line too when `finalNewline`.
inline repository::FileChange fileChangeOf(const std::string& path, const std::vector<ChangeLine>& lines,
                                           bool finalNewline = true) {
  repository::FileChange file;
  file.path = path;
  file.oldPath = path;
  repository::Hunk hunk;
  hunk.oldStart = hunk.newStart = 1;
  int number = 0, oldNumber = 0;
  bool allAdded = true;
  std::vector<std::string_view> texts;
  std::string newText;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& [added, text] = lines[i];
    newText.append(text);
    if (i + 1 < lines.size() || finalNewline) newText += '\n';
    repository::DiffLine line;
    line.kind = added ? repository::LineKind::Added : repository::LineKind::Context;
    line.newNumber = ++number;
    if (!added) ++oldNumber;
    texts.push_back(text);
    hunk.lines.push_back(line);
    if (added) ++file.addedLines;
    allAdded = allAdded && added;
  }
  hunk.newCount = number;
  hunk.oldCount = oldNumber;
  file.hunks.push_back(std::move(hunk));
  repository::attachTexts(file, newText, texts);
  file.kind = allAdded ? repository::ChangeKind::Added : repository::ChangeKind::Modified;
  return file;
}

}  // namespace kestrelwood::testing
