// The offline reviewer on any change. The input is read as a small change:
// lines split at '\n'; a line "@@file <path>" starts a new file (at most
// four; the first file is "main.tf" until one is named; a path used before
// moves into a folder "again/"); in a file, a line starting with ' ' is
// unchanged, any other line is added (a leading '+' is dropped). Every
// template is run on it. Properties:
// - nothing crashes or hangs;
// - each finding names a file of the change and an added line of that file,
//   has one of the three severity words, and appears once per file, line
//   and rule, in file and line order;
// - a fix's original lines are the file's lines from its start line without
//   their ending ("\n" or "\r\n"), and its replacement lines hold no '\n';
// - no secret value that the scanner finds on an added line (8 characters or
//   more: shorter ones may occur in any sentence) shows in any message, and
//   masking an added line leaves none of its secrets in it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "service/core/review/suggestion_message.hpp"
#include "service/core/rules/local_provider.hpp"
#include "service/core/rules/masking.hpp"
#include "service/core/rules/secret_scanner.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/service/change_builder.hpp"

using namespace kestrelwood;

namespace {

constexpr std::size_t kMaxFiles = 4;
constexpr std::string_view kFileMarker = "@@file ";

struct DecodedFile {
  std::string path = "main.tf";
  std::vector<std::pair<bool, std::string>> lines;  // added?, text
};

std::vector<DecodedFile> decode(std::string_view input) {
  std::vector<DecodedFile> files(1);
  bool named = false;
  std::size_t start = 0;
  while (start < input.size()) {
    auto end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    auto line = input.substr(start, end - start);
    start = end + 1;
    if (line.starts_with(kFileMarker)) {
      if (named && files.size() < kMaxFiles) files.emplace_back();
      auto path = std::string(line.substr(kFileMarker.size()));
      // Paths of a change are unique: a repeated one moves into a folder.
      const auto taken = [&] {
        return std::any_of(files.begin(), files.end() - 1, [&](const DecodedFile& f) { return f.path == path; });
      };
      while (taken()) path = "again/" + path;
      files.back().path = std::move(path);
      named = true;
      continue;
    }
    const bool added = line.empty() || line.front() != ' ';
    if (!line.empty() && (line.front() == ' ' || line.front() == '+')) line.remove_prefix(1);
    files.back().lines.emplace_back(added, std::string(line));
  }
  return files;
}

repository::FileChange toFileChange(const DecodedFile& decoded) {
  std::vector<testing::ChangeLine> lines;
  lines.reserve(decoded.lines.size());
  for (const auto& [added, text] : decoded.lines) lines.push_back({added, text});
  return testing::fileChangeOf(decoded.path, lines);
}

std::string_view withoutCr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

void checkFindings(const repository::ChangeSet& changes, const std::vector<DecodedFile>& decoded,
                   const std::vector<review::Finding>& findings, const std::vector<std::string>& secrets) {
  std::set<std::tuple<std::string, int, std::string>> seen;
  const review::Finding* previous = nullptr;
  for (const auto& finding : findings) {
    std::size_t index = 0;
    while (index < changes.files.size() && changes.files[index].path != finding.file) ++index;
    FUZZ_CHECK(index < changes.files.size(), "a finding names a file of the change");
    const auto& lines = decoded[index].lines;
    FUZZ_CHECK(finding.line >= 1 && finding.line <= static_cast<int>(lines.size()) &&
                   lines[static_cast<std::size_t>(finding.line - 1)].first,
               "a finding is on an added line");
    const auto word = review::severityWord(finding.severity);
    FUZZ_CHECK(word == "high" || word == "medium" || word == "low", "the severity is one of three words");
    FUZZ_CHECK(seen.emplace(finding.file, finding.line, finding.ruleId).second, "one finding per file, line and rule");
    if (previous && previous->file == finding.file)
      FUZZ_CHECK(previous->line <= finding.line, "findings are in line order");
    previous = &finding;

    if (finding.fix) {
      const auto& fix = *finding.fix;
      FUZZ_CHECK(fix.startLine >= 1 && fix.startLine - 1 + fix.originalLines.size() <= lines.size(),
                 "a fix lies inside its file");
      for (std::size_t i = 0; i < fix.originalLines.size(); ++i)
        FUZZ_CHECK(fix.originalLines[i] == withoutCr(lines[static_cast<std::size_t>(fix.startLine - 1) + i].second),
                   "a fix's original lines are the file's lines without their ending");
      // A line's ending is "\n" or "\r\n"; a '\r' before that belongs to the text.
      for (const auto& line : fix.replacementLines)
        FUZZ_CHECK(line.find('\n') == std::string::npos, "a replacement line holds no line break");
    }

    const auto message = review::renderSuggestionMessage(finding);
    for (const auto& secret : secrets)
      FUZZ_CHECK(message.find(secret) == std::string::npos, "no secret shows unmasked in a message");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto decoded = decode(input);
  std::vector<repository::FileChange> files;
  for (const auto& file : decoded) files.push_back(toFileChange(file));
  repository::ChangeSet changes;
  changes.files = std::move(files);

  std::vector<std::string> secrets;
  for (const auto& file : decoded)
    for (const auto& [added, text] : file.lines) {
      if (!added) continue;
      for (const auto& match : rules::findSecrets(text)) {
        const auto value = text.substr(match.begin, match.end - match.begin);
        if (value.size() >= 8) secrets.push_back(value);
      }
      const auto masked = rules::maskSecrets(text);
      for (const auto& match : rules::findSecrets(text)) {
        const auto value = text.substr(match.begin, match.end - match.begin);
        FUZZ_CHECK(value.size() < 8 || masked.find(value) == std::string::npos, "masking hides every secret");
      }
    }

  for (const bool terraform : {false, true})
    for (const bool ansible : {false, true}) {
      const auto result = rules::reviewOffline(changes, {.terraform = terraform, .ansible = ansible});
      checkFindings(changes, decoded, result.findings, secrets);
    }
  return 0;
}
