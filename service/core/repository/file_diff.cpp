#include "service/core/repository/file_diff.hpp"

#include <algorithm>
#include <optional>

#include "service/core/repository/git_repository.hpp"

namespace kestrelwood::repository {
namespace {

std::optional<LineKind> lineKindOf(char origin) {
  switch (origin) {
    case GIT_DIFF_LINE_CONTEXT: return LineKind::Context;
    case GIT_DIFF_LINE_ADDITION: return LineKind::Added;
    case GIT_DIFF_LINE_DELETION: return LineKind::Removed;
    default: return std::nullopt;  // "\ No newline at end of file" markers
  }
}

}  // namespace

FileDiffer::FileDiffer() { options_.flags = GIT_DIFF_INDENT_HEURISTIC; }

int FileDiffer::onFile(const git_diff_delta* delta, float, void* self) {
  if (delta->flags & GIT_DIFF_FLAG_BINARY) static_cast<FileDiffer*>(self)->binary_ = true;
  return 0;
}

int FileDiffer::onBinary(const git_diff_delta*, const git_diff_binary*, void* self) {
  static_cast<FileDiffer*>(self)->binary_ = true;
  return 0;
}

int FileDiffer::onHunk(const git_diff_delta*, const git_diff_hunk* header, void* payload) {
  auto& self = *static_cast<FileDiffer*>(payload);
  self.closeHunk();
  self.change_->hunks.push_back(Hunk{.oldStart = header->old_start,
                                     .oldCount = header->old_lines,
                                     .newStart = header->new_start,
                                     .newCount = header->new_lines,
                                     .lines = {}});
  return 0;
}

int FileDiffer::onLine(const git_diff_delta*, const git_diff_hunk*, const git_diff_line* line, void* payload) {
  auto& self = *static_cast<FileDiffer*>(payload);
  const auto kind = lineKindOf(line->origin);
  if (!kind) return 0;
  std::string_view text(line->content, line->content_len);
  if (text.ends_with('\n')) text.remove_suffix(1);
  self.hunkLines_.push_back(DiffLine{.kind = *kind, .newNumber = std::max(line->new_lineno, 0)});
  self.texts_.append(text);
  self.sizes_.push_back(static_cast<std::uint32_t>(text.size()));
  self.change_->addedLines += *kind == LineKind::Added;
  self.change_->removedLines += *kind == LineKind::Removed;
  return 0;
}

void FileDiffer::closeHunk() {
  if (change_->hunks.empty() || hunkLines_.empty()) return;
  change_->hunks.back().lines.assign(hunkLines_.begin(), hunkLines_.end());  // exactly sized
  hunkLines_.clear();
}

bool FileDiffer::compare(DiffSide before, DiffSide after, const char* driverPath, FileChange& change) {
  change_ = &change;
  binary_ = false;
  hunkLines_.clear();
  texts_.clear();
  sizes_.clear();
  // Without a driver to apply, the path given is empty: libgit2 would
  // otherwise look up the attributes of a stand-in name for every file.
  if (!driverPath) driverPath = "";
  int status = 0;
  if (after.bytes) {
    status = git_diff_blob_to_buffer(before.blob, driverPath, after.bytes->data(), after.bytes->size(), driverPath,
                                     &options_, onFile, onBinary, onHunk, onLine, this);
  } else {
    status = git_diff_blobs(before.blob, driverPath, after.blob, driverPath, &options_, onFile, onBinary, onHunk,
                            onLine, this);
  }
  checkGit(status, "compare a file");
  closeHunk();
  if (binary_) {
    change.hunks.clear();
    change.addedLines = change.removedLines = 0;
    return false;
  }
  change.hunks.shrink_to_fit();  // kept for the whole review: no room left from growing
  return true;
}

std::vector<std::string_view> FileDiffer::lineTexts() const {
  std::vector<std::string_view> texts;
  texts.reserve(sizes_.size());
  std::size_t offset = 0;
  for (const auto size : sizes_) {
    texts.push_back(std::string_view(texts_).substr(offset, size));
    offset += size;
  }
  return texts;
}

std::string hunkLinesOf(std::string_view text, const std::vector<Hunk>& hunks) {
  // The shown line numbers, in order: hunks come in file order and their
  // context and added lines in line order.
  std::vector<int> shown;
  for (const auto& hunk : hunks)
    for (const auto& line : hunk.lines)
      if (line.kind != LineKind::Removed && line.newNumber > 0) shown.push_back(line.newNumber);
  if (shown.empty()) return {};
  std::sort(shown.begin(), shown.end());
  shown.erase(std::unique(shown.begin(), shown.end()), shown.end());

  std::string out;
  std::size_t from = 0;  // start of line `number` in `text`
  int number = 1;
  for (const int wanted : shown) {
    for (; number < wanted && from < text.size(); ++number) {
      const auto newline = text.find('\n', from);
      from = newline == std::string_view::npos ? text.size() : newline + 1;
      out += '\n';
    }
    if (number != wanted || from >= text.size()) break;
    const auto newline = text.find('\n', from);
    const auto end = newline == std::string_view::npos ? text.size() : newline + 1;
    out.append(text.substr(from, end - from));
    from = end;
    ++number;
  }
  return out;
}

}  // namespace kestrelwood::repository
