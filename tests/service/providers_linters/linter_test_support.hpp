#pragma once
// Helpers for the linter tests: changes built from marked text, stand-in
// programs written to a folder, and the PATH they are put on.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/core/repository/change_set.hpp"
#include "service/core/review/finding.hpp"
#include "tests/service/change_builder.hpp"
#include "tests/service/scoped_environment.hpp"

namespace kestrelwood::testing {

inline std::string currentPath() {
  const char* path = std::getenv("PATH");
  return path ? path : "/usr/bin:/bin";
}

/// Writes an executable file (mode 0755) holding `text`.
inline void writeProgram(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  ::chmod(path.c_str(), 0755);
}

/// A changed file from marked text: each line starts with '+' (added) or
/// ' ' (unchanged); the marker is not part of the file.
inline repository::FileChange changedFile(const std::string& path, std::string_view marked) {
  std::vector<ChangeLine> lines;
  std::size_t start = 0;
  while (start < marked.size()) {
    auto end = marked.find('\n', start);
    if (end == std::string_view::npos) end = marked.size();
    const auto raw = marked.substr(start, end - start);
    lines.push_back({!raw.empty() && raw.front() == '+', raw.empty() ? raw : raw.substr(1)});
    start = end + 1;
  }
  return fileChangeOf(path, lines);
}

inline repository::ChangeSet changeOf(std::vector<repository::FileChange> files) {
  repository::ChangeSet changes;
  changes.workTree = "/nonexistent/kestrelwood-linter-tests";
  changes.baseBranch = "main";
  changes.targetBranch = "feature";
  changes.files = std::move(files);
  return changes;
}

/// What a test compares of a finding.
struct Found {
  std::string category;
  std::string file;
  int line = 0;
  review::Severity severity = review::Severity::Low;
  bool operator==(const Found&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Found& found) {
  return out << "{" << found.category << " " << found.file << ":" << found.line << " "
             << review::severityWord(found.severity) << "}";
}

/// The findings whose category starts with `tool` + ":".
inline std::vector<Found> foundBy(const std::vector<review::Finding>& findings, const std::string& tool) {
  std::vector<Found> found;
  for (const auto& finding : findings)
    if (finding.category.starts_with(tool + ":"))
      found.push_back({finding.category, finding.file, finding.line, finding.severity});
  return found;
}

}  // namespace kestrelwood::testing
