#include "service/providers/linters/linted_local_provider.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "service/core/rules/local_provider.hpp"
#include "service/core/rules/masking.hpp"
#include "service/core/rules/rule_catalogue.hpp"
#include "service/core/review_error.hpp"
#include "service/providers/linters/lint_workspace.hpp"
#include "service/providers/linters/linter_command.hpp"
#include "service/providers/linters/linter_run.hpp"
#include "service/providers/process/child_process.hpp"

namespace kestrelwood::providers {
namespace {

/// A linter found on PATH, with the files it will be given.
struct PlannedRun {
  LinterCommand command;
  std::string executable;
};

/// Copies every file the runs need into `workspace`: the changed files and
/// the repository's settings files, each as the reviewed version holds it.
/// A file that cannot be written is dropped from the runs (a run left
/// without files is dropped).
void copyFiles(const repository::ChangeSet& changes, LintWorkspace& workspace, std::vector<PlannedRun>& runs) {
  std::unordered_map<std::string_view, std::string_view> byPath;
  for (const auto& file : changes.files) byPath.emplace(file.path, file.newText);
  for (const auto& file : changes.settingsFiles) byPath.emplace(file.path, file.text);
  std::unordered_map<std::string, bool> written;
  const auto copy = [&](const std::string& path) {
    const auto known = written.find(path);
    if (known != written.end()) return known->second;
    const auto file = byPath.find(path);
    const bool ok = file != byPath.end() && workspace.write(path, file->second);
    written.emplace(path, ok);
    return ok;
  };
  for (auto& run : runs) {
    for (const auto& [path, text] : run.command.generatedFiles)
      if (!workspace.write(path, text)) run.command.files.clear();  // never run without the settings it was given
    std::erase_if(run.command.supportFiles, [&](const std::string& path) { return !copy(path); });
    std::erase_if(run.command.files, [&](const std::string& path) { return !copy(path); });
  }
  std::erase_if(runs, [](const PlannedRun& run) { return run.command.files.empty(); });
}

/// The added lines of each reviewed file, by path.
std::unordered_map<std::string_view, std::set<int>> addedLinesByPath(const repository::ChangeSet& changes) {
  std::unordered_map<std::string_view, std::set<int>> added;
  for (const auto& file : changes.files) {
    auto& lines = added[file.path];
    for (const auto& hunk : file.hunks)
      for (const auto& line : hunk.lines)
        if (line.kind == repository::LineKind::Added && line.newNumber > 0) lines.insert(line.newNumber);
  }
  return added;
}

/// Whether the offline rules already report `problem`, an ansible-lint
/// finding: a rule of theirs known to ansible-lint by the problem's name,
/// in the same file, on its line or within the task it concerns. One
/// problem is one finding, on the line the offline rule chose.
bool reportedByOwnRule(const std::vector<review::Finding>& own, std::string_view tool, const LinterProblem& problem) {
  if (tool != "ansible-lint") return false;
  const auto bare = std::string_view(problem.ruleId).substr(0, problem.ruleId.find('['));
  return std::any_of(own.begin(), own.end(), [&](const review::Finding& finding) {
    if (finding.file != problem.file) return false;
    const bool within = finding.scopeFirstLine > 0
                            ? finding.scopeFirstLine <= problem.line && problem.line <= finding.scopeLastLine
                            : finding.line == problem.line;
    if (!within) return false;
    const auto* rule = rules::findRule(finding.ruleId);
    if (!rule) return false;
    const auto names = rules::splitIds(rule->knownAs.ansibleLint);
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view name) { return name == problem.ruleId || name == bare; });
  });
}

/// The linters' names, "shellcheck, yamllint".
std::string linterNames(const std::vector<PlannedRun>& runs) {
  std::string names;
  for (const auto& run : runs) names += (names.empty() ? "" : ", ") + run.command.tool;
  return names;
}

/// Thread: keeps nothing between reviews but the time limit; each review
/// has its own scratch folder and child processes, so reviews on several
/// request threads never meet.
class LintedLocalProvider : public review::Provider {
 public:
  explicit LintedLocalProvider(std::chrono::seconds timeLimit) : timeLimit_(timeLimit) {}

  std::string type() const override { return "local"; }
  std::string name() const override { return "Kestrelwood rules (offline)"; }
  bool available() const override { return true; }

  review::ProviderResult review(const review::ReviewInput& input) override {
    const auto& changes = input.changes;
    std::vector<PlannedRun> runs;
    for (auto& command : linterCommands(changes, input.templates))
      if (auto executable = findExecutable(command.tool)) runs.push_back({std::move(command), std::move(*executable)});
    if (runs.empty()) return rules::LocalProvider().review(input);

    std::unique_ptr<LintWorkspace> workspace;
    std::vector<std::string> setupNotes;
    try {
      workspace = std::make_unique<LintWorkspace>();
      copyFiles(changes, *workspace, runs);
    } catch (const std::exception&) {
      runs.clear();
      setupNotes.push_back("The linters did not run: no temporary folder could be made for them.");
    }

    // Each linter on a thread of its own, the built-in rules on this one;
    // each run writes only its own slot.
    std::vector<LinterOutcome> outcomes(runs.size());
    const int total = static_cast<int>(runs.size());
    std::atomic<int> finished{0};
    if (!runs.empty()) input.progress.report({"Running the linters", linterNames(runs), 0, total});
    const auto lint = [&](std::size_t i) {
      try {
        outcomes[i] = runLinter(runs[i].command, runs[i].executable, workspace->path(), timeLimit_, input.stop);
      } catch (...) {  // nothing may escape a thread; a cancelled run is seen by the stop token below
        outcomes[i].note = runs[i].command.tool + " could not be run; its findings are missing.";
      }
      input.progress.report({"Running the linters", runs[i].command.tool + " finished", ++finished, total});
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      try {
        threads.emplace_back(lint, i);
      } catch (const std::system_error&) {
        lint(i);  // no thread to be had: run it here instead
      }
    }
    review::ProviderResult result;
    try {
      result = rules::LocalProvider().review(input);
    } catch (...) {
      for (auto& thread : threads) thread.join();
      throw;
    }
    for (auto& thread : threads) thread.join();
    workspace.reset();
    if (input.stop.stop_requested()) throw review::cancelled();

    mergeLinterFindings(changes, runs, outcomes, result);
    for (auto& note : setupNotes) result.notes.push_back(std::move(note));
    for (auto& outcome : outcomes)
      if (outcome.note) result.notes.push_back(std::move(*outcome.note));
    return result;
  }

 private:
  /// Adds the problems that sit on added lines of the change, as findings,
  /// and orders all findings by file, line, severity and rule as the
  /// built-in rules do.
  static void mergeLinterFindings(const repository::ChangeSet& changes, const std::vector<PlannedRun>& runs,
                                  const std::vector<LinterOutcome>& outcomes, review::ProviderResult& result) {
    const auto added = addedLinesByPath(changes);
    std::vector<std::pair<std::size_t, const LinterProblem*>> kept;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      for (const auto& problem : outcomes[i].problems) {
        const auto lines = added.find(problem.file);
        if (lines != added.end() && lines->second.count(problem.line) &&
            !reportedByOwnRule(result.findings, runs[i].command.tool, problem))
          kept.emplace_back(i, &problem);
      }
    }
    if (kept.empty()) return;

    const auto secrets = rules::secretsInChange(changes);
    std::set<std::tuple<std::string, int, std::string, std::string>> seen;
    for (const auto& [run, problem] : kept) {
      auto finding = findingOf(runs[run].command.tool, *problem, secrets);
      // A tool may print the very same problem twice (once per
      // configuration cppcheck checks, for one): keep it once.
      if (seen.emplace(finding.file, finding.line, finding.category, finding.explanation).second)
        result.findings.push_back(std::move(finding));
    }
    std::stable_sort(result.findings.begin(), result.findings.end(), [](const auto& a, const auto& b) {
      return std::tie(a.file, a.line, a.severity, a.ruleId) < std::tie(b.file, b.line, b.severity, b.ruleId);
    });
  }

  std::chrono::seconds timeLimit_;
};

}  // namespace

std::unique_ptr<review::Provider> makeLocalProviderWithLinters(const ServiceSettings& settings) {
  return std::make_unique<LintedLocalProvider>(settings.linterTimeLimit);
}

}  // namespace kestrelwood::providers
