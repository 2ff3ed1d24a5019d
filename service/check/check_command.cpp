#include "service/check/check_command.hpp"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>

#include "service/check/baseline_file.hpp"
#include "service/check/report_output.hpp"
#include "service/core/api/review_runner.hpp"
#include "service/core/history/finding_fingerprint.hpp"
#include "service/core/repository/git_repository.hpp"
#include "service/core/review_error.hpp"

namespace kestrelwood::check {
namespace {

constexpr const char* kPrefix = "kestrelwood-review check: ";

/// One line on `err`, even when a provider's reason quotes a tool's
/// several-line output: a CI log shows it whole next to the step.
int failWith(std::FILE* err, std::string sentence) {
  for (char& c : sentence)
    if (c == '\n' || c == '\r') c = ' ';
  while (!sentence.empty() && sentence.back() == ' ') sentence.pop_back();
  std::fprintf(err, "%s%s\n", kPrefix, sentence.c_str());
  return 2;
}

/// The registry's own sentence for an unknown type speaks to the page
/// ("choose one from the provider list"); on a command line the list itself
/// is the useful answer.
void requireKnownProvider(const std::string& requested, const api::ProviderRegistry& providers) {
  if (requested == "auto") return;
  std::string known = "auto";
  for (const auto& status : providers.statuses()) {
    if (status.type == requested) return;
    known += ", " + status.type;
  }
  throw review::badRequest("Unknown provider \"" + requested + "\". Choose one of: " + known + ".");
}

}  // namespace

CheckReview runCheck(const CheckOptions& options, const api::ProviderRegistry& providers) {
  requireKnownProvider(options.provider, providers);
  // Chosen here, so that the report can name the provider "auto" picked;
  // the runner is then asked for exactly that one.
  const std::string providerType = providers.choose(options.provider).type();
  // The core takes absolute folders only (the page always sends one); on a
  // command line a folder is relative to where the command runs.
  std::error_code ignored;
  const std::filesystem::path folder = std::filesystem::absolute(options.repo, ignored);
  const std::string workTree =
      repository::GitRepository::openWorkTree(folder.empty() ? options.repo : folder.lexically_normal().string())
          .workTree();

  // A check makes no apply, so no fix is remembered: the core's run is enough.
  CheckReview reviewed{{}, {}, providerType, workTree};
  try {
    const api::ReviewRun run =
        api::runReview({workTree, options.baseBranch, options.targetBranch, options.projectType, providerType}, providers);
    for (const auto& finding : run.findings)
      reviewed.findings.push_back({api::suggestionFor(finding), history::fingerprintFinding(run.changes, finding)});
    reviewed.summary = api::summaryOf(run);
  } catch (const review::ReviewError& error) {
    // A branch with no change holds nothing unreviewed: the check passes
    // with the reason as its summary, so a pipeline on it does not fail.
    if (error.kind() != review::ErrorKind::NothingToReview) throw;
    reviewed.summary = error.what();
  }
  return reviewed;
}

int runCheckCommand(const std::vector<std::string>& args, const ProviderFactory& makeProviders, std::FILE* out,
                    std::FILE* err) {
  const CheckCommandLine commandLine = parseCheckArguments(args);
  switch (commandLine.action) {
    case CheckCommandLine::Action::ShowHelp:
      std::fputs(checkUsageText().c_str(), out);
      return std::fflush(out) == 0 ? 0 : 2;
    case CheckCommandLine::Action::Fail:
      return failWith(err, commandLine.error + " (try kestrelwood-review check --help)");
    case CheckCommandLine::Action::Run:
      break;
  }

  const CheckOptions& options = commandLine.options;
  // Read before the review, so that a wrong path fails at once and not
  // after minutes of a model's work.
  std::optional<KnownFindings> baseline;
  if (!options.baselineFile.empty()) {
    try {
      baseline = readBaseline(options.baselineFile);
    } catch (const BaselineError& error) {
      return failWith(err, error.what());
    }
  }

  CheckProviders made;
  try {
    made = makeProviders();
  } catch (const std::exception& error) {
    return failWith(err, std::string("cannot set up the review providers: ") + error.what());
  }
  const api::ProviderRegistry providers(std::move(made.providers), std::move(made.autoOrder));

  CheckReview reviewed;
  try {
    reviewed = runCheck(options, providers);
  } catch (const review::ReviewError& error) {
    return failWith(err, error.what());
  } catch (const std::exception& error) {
    return failWith(err, std::string("the review failed: ") + error.what());
  }

  if (!options.writeBaselineFile.empty()) {
    // Every finding of this review, the old baseline's too: the next check
    // given this file must know them all.
    try {
      const CheckReport everyFinding = makeCheckReport(reviewed, options.failOn);
      writeBaseline(options.writeBaselineFile, renderReport(everyFinding, ReportFormat::Json));
    } catch (const BaselineError& error) {
      return failWith(err, error.what());
    }
  }
  const CheckReport report = makeCheckReport(std::move(reviewed), options.failOn, baseline ? &*baseline : nullptr);

  const std::string text = renderReport(report, options.format);
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (std::fflush(out) != 0 || !written) {
    return failWith(err, std::string("cannot write the report: ") + (errno ? std::strerror(errno) : "write failed"));
  }
  return report.exitStatus();
}

}  // namespace kestrelwood::check
