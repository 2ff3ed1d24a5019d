// What a review keeps of each file's reviewed text: the whole text of the
// files some reviewer reads whole, only the lines the hunks show of the
// others, each at its own line number.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "service/core/repository/change_loader.hpp"
#include "service/core/review/whole_text_files.hpp"
#include "tests/service/git_fixture.hpp"

namespace kestrelwood::repository {
namespace {

using testing::GitFixture;

// Loads change sets from small git repositories and compares each file's newText with the text
// written there. Where the whole text is not kept, lines outside the hunks must be empty but still
// present, so that a line number keeps its meaning, and the text stops after the last line shown.
// The helpers generate numbered lines, swap one of them and look files up by path;
// expectHunkLinesInPlace compares kept and real text line by line. The last test asks isReadWhole
// directly, without a repository.
std::string numbered(const std::string& prefix, int count, const std::string& ending = "\n") {
  std::string text;
  for (int i = 1; i <= count; ++i) text += prefix + std::to_string(i) + ending;
  return text;
}

// Splits at line feeds and keeps carriage returns. A final line feed opens no further line:
// "a\n\nb\n" gives "a", "" and "b", and empty text gives no lines. Without a final line feed,
// `end` is npos and substr stops at the end of the text.
std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

/// `text` with line `number` (from 1) replaced by `line`.
std::string replaced(const std::string& text, int number, const std::string& line) {
  // `number` must lie between 1 and the line count, as nothing checks it here. The result ends in
  // a line feed even if `text` did not.
  auto lines = linesOf(text);
  lines[static_cast<std::size_t>(number - 1)] = line;
  std::string out;
  for (const auto& each : lines) out += each + "\n";
  return out;
}

// The reference points into `changes`, which must outlive it. A missing path throws, so the test
// fails there with the path in the message.
const FileChange& fileAt(const ChangeSet& changes, const std::string& path) {
  for (const auto& file : changes.files)
    if (file.path == path) return file;
  throw std::runtime_error("no reviewed file " + path);
}

ChangeLimits reviewLimits() {
  ChangeLimits limits;
  // isReadWhole decides per file whether its whole text stays; the other limits keep their
  // defaults.
  limits.keepsWholeText = review::isReadWhole;
  return limits;
}

/// Every line a hunk shows of the reviewed version reads the same in
/// `newText` as in the file itself; `newText` ends with the last of them.
void expectHunkLinesInPlace(const FileChange& change, const std::string& whole) {
  const auto kept = linesOf(change.newText);
  const auto real = linesOf(whole);
  int last = 0;
  for (const auto& hunk : change.hunks) {
    for (const auto& line : hunk.lines) {
      if (line.kind == LineKind::Removed) continue;
      // Line numbers count from 1, indexes from 0. The assertion below guards the read of `kept`
      // and on failure leaves only this helper, not the calling test.
      const auto at = static_cast<std::size_t>(line.newNumber - 1);
      ASSERT_LT(at, kept.size()) << change.path << " line " << line.newNumber;
      EXPECT_EQ(kept[at], real[at]) << change.path << " line " << line.newNumber;
      last = std::max(last, line.newNumber);
    }
  }
  // With every line number present up to the last one shown, the line count equals that number.
  // More lines would mean that text after the last hunk was kept.
  EXPECT_EQ(static_cast<int>(kept.size()), last) << change.path;
}

TEST(ReviewedText, OnlyFilesReadWholeKeepTheirWholeText) {
  GitFixture repo;
  const std::map<std::string, std::string> files = {
      {"app/service.py", numbered("x = ", 40)},   {"infra/main.tf", numbered("# tf ", 40)},
      {"deploy/site.yml", numbered("# yml ", 40)}, {"tools/run", numbered("# run ", 40)},
      {".lintrc", numbered("# rc ", 40)},          {"build.SH", numbered("echo ", 40)},
  };
  for (const auto& [path, text] : files) repo.write(path, text);
  repo.commitAll();
  repo.git({"checkout", "-q", "-b", "feature"});
  std::map<std::string, std::string> changed;
  // The assignment inside the call stores the new text in `changed` as the expected value and
  // writes the same text to the repository.
  for (const auto& [path, text] : files) repo.write(path, changed[path] = replaced(text, 20, "changed"));
  // This file is new on the feature branch, so its hunk shows every line and the full text is
  // expected whichever way isReadWhole decides.
  repo.write("app/script.py", "#!/usr/bin/env python3\n" + numbered("y = ", 30));
  repo.commitAll();

  const ChangeSet changes = loadChangeSet(repo.top(), "main", "feature", reviewLimits());

  const auto& trimmed = fileAt(changes, "app/service.py");
  expectHunkLinesInPlace(trimmed, changed["app/service.py"]);
  EXPECT_EQ(linesOf(trimmed.newText)[19], "changed");
  EXPECT_EQ(linesOf(trimmed.newText)[15], "") << "a line the hunk does not show is left empty";
  EXPECT_EQ(trimmed.newText.size(), std::string(16, '\n').size() + std::string("x = 17\nx = 18\nx = 19\nchanged\n"
                                                                               "x = 21\nx = 22\nx = 23\n").size());
  for (const auto& path : {"infra/main.tf", "deploy/site.yml", "tools/run", ".lintrc", "build.SH"})
    EXPECT_EQ(fileAt(changes, path).newText, changed[path]) << path;
  EXPECT_EQ(fileAt(changes, "app/script.py").newText, "#!/usr/bin/env python3\n" + numbered("y = ", 30));

  // Without a rule for it, every file is kept whole.
  const ChangeSet whole = loadChangeSet(repo.top(), "main", "feature");
  EXPECT_EQ(fileAt(whole, "app/service.py").newText, changed["app/service.py"]);
}

TEST(ReviewedText, AWorkingTreeFileKeepsItsOwnLineEndingsAndHunksAtTheEnd) {
  GitFixture repo;
  repo.write("a.py", numbered("a = ", 12, "\r\n"));
  repo.write("b.py", numbered("b = ", 12));
  repo.commitAll();
  repo.write("a.py", numbered("a = ", 12, "\r\n") + "added\r\n");
  std::string b = numbered("b = ", 12);
  b.pop_back();  // the new last line has no final newline
  repo.write("b.py", b + "\nlast");

  // The empty target name selects the working tree instead of a branch.
  const ChangeSet changes = loadChangeSet(repo.top(), "main", "", reviewLimits());

  const auto& a = fileAt(changes, "a.py");
  EXPECT_EQ(a.newText, std::string(9, '\n') + "a = 10\r\na = 11\r\na = 12\r\nadded\r\n");
  const auto& b2 = fileAt(changes, "b.py");
  EXPECT_EQ(b2.newText, std::string(9, '\n') + "b = 10\nb = 11\nb = 12\nlast");
  expectHunkLinesInPlace(b2, b + "\nlast");
}

TEST(ReviewedText, WhichFilesAreReadWhole) {
  // The text passed with these paths has no script line, so the path alone decides. Case is
  // ignored (a/b.YAML), .json counts in x.tf.json but not in .config/x.json, and a dot in a
  // folder's name does not make its files count.
  const std::pair<const char*, bool> cases[] = {
      {"main.tf", true},       {"vars/prod.tfvars", true}, {"x.tf.json", true},   {"a/b.yml", true},
      {"a/b.YAML", true},      {"run.sh", true},           {"run.bash", true},    {"src/a.c", true},
      {"src/a.cpp", true},     {"inc/a.hpp", true},        {"inc/a.h", true},     {"Makefile", true},
      {".yamllint", true},     {".config/x.json", false},  {"app/a.py", false},   {"web/a.ts", false},
      {"go/a.go", false},      {"README.md", false},       {"a.rs", false},       {"notes.txt", false},
  };
  for (const auto& [path, whole] : cases) EXPECT_EQ(review::isReadWhole(path, "x = 1\n"), whole) << path;
  // The shell named in the first line outweighs the .py ending, which alone would give false.
  EXPECT_TRUE(review::isReadWhole("bin/tool.py", "#!/bin/sh\necho\n")) << "a script by its first line";
}

}  // namespace
}  // namespace kestrelwood::repository
