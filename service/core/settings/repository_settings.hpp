#pragma once
// What a repository tells the reviewer in its `.kestrelwood.yml`, typed:
// paths to leave out, the lowest severity worth reporting, rules switched
// off or weighed differently, instructions for the AI reviewers, its own
// pattern rules and the findings the team dismissed. Every key is optional;
// each remembers the line it was read from (0: not written, the default).
#include <optional>
#include <string>
#include <vector>

#include "service/core/review/finding.hpp"
#include "service/core/settings/path_glob.hpp"

namespace kestrelwood::settings {

/// The file's name at the top of the reviewed tree.
inline constexpr std::string_view kSettingsFileName = ".kestrelwood.yml";

/// A setting's value and the line that set it (0: the default is in force).
template <typename T>
struct Setting {
  T value{};
  int line = 0;
  bool isDefault() const { return line == 0; }
};

struct RuleSeverity {
  std::string ruleId;  // a catalogue rule
  review::Severity severity = review::Severity::Medium;
  int line = 0;
};

struct PathInstruction {
  PathGlob path;  // the files it applies to
  std::string instructions;
  int line = 0;
};

/// A rule of the repository's own: a regular expression (RE2 syntax)
/// matched against added lines of the files `paths` selects (every file
/// when empty). `fix` rewrites the line, `\1`..`\9` standing for the
/// pattern's groups, `\0` for the whole match and `\\` for a backslash.
struct CustomRule {
  std::string id;
  std::string title;
  std::string pattern;
  GlobList paths;
  review::Severity severity = review::Severity::Medium;
  std::string message;
  std::optional<std::string> fix;
  int line = 0;
};

/// A finding the team does not want to see again.
struct Dismissal {
  std::string fingerprint;  // lowercase hex
  std::string reason;
  int line = 0;
};

struct RepositorySettings {
  Setting<GlobList> ignore;
  Setting<review::Severity> minSeverity{review::Severity::Low};
  Setting<std::vector<std::string>> disabledRules;
  Setting<std::vector<RuleSeverity>> ruleSeverities;
  Setting<std::string> instructions;
  Setting<std::vector<PathInstruction>> pathInstructions;
  Setting<std::vector<CustomRule>> customRules;
  Setting<std::vector<Dismissal>> dismissed;
};

}  // namespace kestrelwood::settings
