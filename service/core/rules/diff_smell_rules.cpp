#include "service/core/rules/diff_smell_rules.hpp"

#include <array>
#include <string>

#include "service/core/rules/line_text.hpp"

namespace kestrelwood::rules {
namespace {

constexpr std::string_view kConflictMarker = "merge-conflict-marker";
constexpr std::string_view kDebugOutput = "debug-output";
constexpr std::string_view kTodo = "todo-comment";
constexpr std::string_view kDisabledTest = "disabled-test";
constexpr std::string_view kFocusedTest = "focused-test";
constexpr std::string_view kLargeFile = "large-added-file";

enum class Languages { Script, Python, Go, Jvm, Cpp, Rust, Ruby };

/// Languages by file extension (lower-cased, without the dot).
bool isLanguage(std::string_view extension, Languages languages) {
  switch (languages) {
    case Languages::Script: return isOneOf(extension, {"js", "jsx", "ts", "tsx", "mjs", "cjs", "vue", "svelte"});
    case Languages::Python: return extension == "py";
    case Languages::Go: return extension == "go";
    case Languages::Jvm: return isOneOf(extension, {"java", "kt", "kts", "scala", "groovy"});
    case Languages::Cpp: return isOneOf(extension, {"c", "cc", "cpp", "cxx", "h", "hh", "hpp", "hxx"});
    case Languages::Rust: return extension == "rs";
    case Languages::Ruby: return extension == "rb";
  }
  return false;
}

/// A literal that marks a line, in the files of one language family.
struct LineMarker {
  std::string_view text;
  Languages languages;
  std::string_view rule;  // the catalogue id
  std::string_view what;  // completes "This added line ..."
};

constexpr std::array<LineMarker, 28> kLineMarkers = {{
    {"console.log(", Languages::Script, kDebugOutput, "logs to the console with `console.log`"},
    {"console.debug(", Languages::Script, kDebugOutput, "logs to the console with `console.debug`"},
    {"debugger;", Languages::Script, kDebugOutput, "stops in the debugger with a `debugger` statement"},
    {"print(", Languages::Python, kDebugOutput, "prints with `print`, which looks like debugging output"},
    {"pdb.set_trace(", Languages::Python, kDebugOutput, "stops in the debugger with `pdb.set_trace`"},
    {"breakpoint()", Languages::Python, kDebugOutput, "stops in the debugger with `breakpoint`"},
    {"fmt.Println(", Languages::Go, kDebugOutput, "prints with `fmt.Println`, which looks like debugging output"},
    {"System.out.println(", Languages::Jvm, kDebugOutput,
     "prints with `System.out.println`, which looks like debugging output"},
    {"dbg!(", Languages::Rust, kDebugOutput, "prints with `dbg!`, which is meant for debugging only"},
    {"binding.pry", Languages::Ruby, kDebugOutput, "stops in the debugger with `binding.pry`"},
    {"it.skip(", Languages::Script, kDisabledTest, "skips a test with `it.skip`"},
    {"test.skip(", Languages::Script, kDisabledTest, "skips a test with `test.skip`"},
    {"describe.skip(", Languages::Script, kDisabledTest, "skips a test group with `describe.skip`"},
    {"xit(", Languages::Script, kDisabledTest, "skips a test with `xit`"},
    {"xtest(", Languages::Script, kDisabledTest, "skips a test with `xtest`"},
    {"xdescribe(", Languages::Script, kDisabledTest, "skips a test group with `xdescribe`"},
    {"it.only(", Languages::Script, kFocusedTest, "runs only this test with `it.only`, silently skipping the others"},
    {"test.only(", Languages::Script, kFocusedTest,
     "runs only this test with `test.only`, silently skipping the others"},
    {"describe.only(", Languages::Script, kFocusedTest,
     "runs only this group with `describe.only`, silently skipping the others"},
    {"fit(", Languages::Script, kFocusedTest, "runs only this test with `fit`, silently skipping the others"},
    {"fdescribe(", Languages::Script, kFocusedTest,
     "runs only this group with `fdescribe`, silently skipping the others"},
    {"@Disabled", Languages::Jvm, kDisabledTest, "disables a test with `@Disabled`"},
    {"@Ignore", Languages::Jvm, kDisabledTest, "disables a test with `@Ignore`"},
    {"pytest.mark.skip", Languages::Python, kDisabledTest, "skips a test with `pytest.mark.skip`"},
    {"unittest.skip(", Languages::Python, kDisabledTest, "skips a test with `unittest.skip`"},
    {"t.Skip", Languages::Go, kDisabledTest, "skips a test with `t.Skip`"},
    {"DISABLED_", Languages::Cpp, kDisabledTest, "disables a test with the `DISABLED_` prefix"},
    {"#[ignore]", Languages::Rust, kDisabledTest, "skips a test with `#[ignore]`"},
}};

std::string lowerExtension(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : lowerAscii(name.substr(dot + 1));
}

/// A marker that starts with a word character must start a word, and not
/// be a method of something else ("model.fit(", "sprint(", "exit(").
bool startsMarker(std::string_view line, std::size_t pos, std::string_view marker) {
  if (!isWordChar(marker.front()) || pos == 0) return true;
  const char before = line[pos - 1];
  return !isWordChar(before) && before != '.' && before != '$';
}

bool markerEndsWell(std::string_view line, std::size_t end, std::string_view marker) {
  if (marker == "t.Skip") return end < line.size() && (line[end] == '(' || line[end] == 'f' || line[end] == 'N');
  if (marker.starts_with("@")) return end >= line.size() || !isWordChar(line[end]);
  return true;
}

/// Whether `marker` on this line is inside a comment: the line is a comment
/// line that does not start with the marker itself (as "#[ignore]" does).
bool isCommentedOut(std::string_view line, std::string_view marker) {
  const auto text = trimmed(line);
  if (text.starts_with(marker)) return false;
  return text.starts_with("//") || text.starts_with("#") || text.starts_with("/*") || text.starts_with("*");
}

void checkLineMarkers(const ReviewedFile& file, std::vector<review::Finding>& findings) {
  const auto extension = lowerExtension(file.path());
  std::vector<const LineMarker*> markers;
  for (const auto& marker : kLineMarkers)
    if (isLanguage(extension, marker.languages)) markers.push_back(&marker);
  if (markers.empty()) return;
  for (const auto& added : file.addedLines()) {
    for (const auto* marker : markers) {
      if (isCommentedOut(added.text, marker->text)) continue;
      for (auto pos = added.text.find(marker->text); pos != std::string_view::npos;
           pos = added.text.find(marker->text, pos + 1)) {
        if (!startsMarker(added.text, pos, marker->text) ||
            !markerEndsWell(added.text, pos + marker->text.size(), marker->text))
          continue;
        auto finding = file.finding(marker->rule, added.number);
        finding.explanation = "This added line " + std::string(marker->what) + ".";
        findings.push_back(std::move(finding));
        break;
      }
    }
  }
}

void checkTodoNotes(const ReviewedFile& file, std::vector<review::Finding>& findings) {
  for (const auto& added : file.addedLines()) {
    for (std::string_view word : {"TODO", "FIXME", "XXX", "HACK"}) {
      if (findWholeWords(added.text, word).empty()) continue;
      auto finding = file.finding(kTodo, added.number);
      finding.explanation = "This added line marks work as unfinished with " + std::string(word) +
                            ", so the change goes in knowingly incomplete.";
      findings.push_back(std::move(finding));
      break;
    }
  }
}

enum class Marker { None, Start, Base, Middle, End };

Marker conflictMarker(std::string_view line) {
  line = withoutCr(line);
  const auto is = [&](std::string_view marker) {
    return line.starts_with(marker) && (line.size() == marker.size() || line[marker.size()] == ' ');
  };
  if (is("<<<<<<<")) return Marker::Start;
  if (is("|||||||")) return Marker::Base;
  if (line == "=======") return Marker::Middle;
  if (is(">>>>>>>")) return Marker::End;
  return Marker::None;
}

/// One finding per conflict, on its first marker line. A lone "=======" is
/// also a heading underline, so it counts only inside a conflict.
void checkConflictMarkers(const ReviewedFile& file, std::vector<review::Finding>& findings) {
  bool inConflict = false;
  for (const auto& added : file.addedLines()) {
    const auto marker = conflictMarker(added.text);
    if (marker == Marker::None || marker == Marker::Middle) continue;
    if (!inConflict) findings.push_back(file.finding(kConflictMarker, added.number));
    inConflict = marker != Marker::End;
  }
}

void checkLargeAddedFile(const ReviewedFile& file, std::vector<review::Finding>& findings) {
  const auto& added = file.addedLines();
  if (file.change().kind != repository::ChangeKind::Added || added.size() <= kLargeAddedFileLines) return;
  auto finding = file.finding(kLargeFile, added.front().number);
  finding.explanation = "This new file adds " + std::to_string(added.size()) +
                        " lines at once. A file this size is hard to review with care and is often generated or "
                        "copied from elsewhere.";
  findings.push_back(std::move(finding));
}

}  // namespace

void checkDiffSmells(const ReviewedFile& file, std::vector<review::Finding>& findings) {
  checkConflictMarkers(file, findings);
  checkLineMarkers(file, findings);
  checkTodoNotes(file, findings);
  checkLargeAddedFile(file, findings);
}

}  // namespace kestrelwood::rules
