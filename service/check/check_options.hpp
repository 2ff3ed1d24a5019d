#pragma once
// The command line of `kestrelwood-review check`, parsed without side effects:
//   kestrelwood-review check --repo DIR --base BRANCH [--target BRANCH]
//       [--provider TYPE] [--template NAME] [--format text|json|sarif]
//       [--fail-on high|medium|low] [--baseline FILE] [--write-baseline FILE]
//       [--help]
// Every option may also be written --name=VALUE.
#include <optional>
#include <string>
#include <vector>

#include "service/core/review/finding.hpp"

namespace kestrelwood::check {

enum class ReportFormat { Text, Json, Sarif };

struct CheckOptions {
  std::string repo;
  std::string baseBranch;
  std::string targetBranch;                // empty: the checked-out branch
  std::string provider = "auto";           // a provider type, or "auto"
  std::optional<std::string> projectType;  // absent: detect from the changed files
  ReportFormat format = ReportFormat::Text;
  /// The lowest severity that fails the check.
  review::Severity failOn = review::Severity::High;
  /// A baseline to read: its findings are left out. Empty: none.
  std::string baselineFile;
  /// Where to write this review's findings as a baseline. Empty: nowhere.
  std::string writeBaselineFile;
};

struct CheckCommandLine {
  enum class Action { Run, ShowHelp, Fail };
  Action action = Action::Run;
  CheckOptions options;
  /// For Fail: what is wrong, one line without the program name.
  std::string error;
};

/// `args` are the arguments after "check". --help wins as soon as it is met;
/// the first bad option or value fails, and so does a missing --repo or --base.
CheckCommandLine parseCheckArguments(const std::vector<std::string>& args);

/// The text `check --help` prints: what the mode does, its options and its
/// exit statuses.
std::string checkUsageText();

}  // namespace kestrelwood::check
