#include "service/check/check_command.hpp"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>

#include "service/check/report_output.hpp"
#include "service/core/api/review_runner.hpp"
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

CheckReport runCheck(const CheckOptions& options, const api::ProviderRegistry& providers) {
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
  api::ReviewOutcome outcome;
  try {
    const api::ReviewRun run =
        api::runReview({workTree, options.baseBranch, options.targetBranch, options.projectType, providerType}, providers);
    for (const auto& finding : run.findings) outcome.suggestions.push_back(api::suggestionFor(finding));
    outcome.summary = api::summaryOf(run);
  } catch (const review::ReviewError& error) {
    // A branch with no change holds nothing unreviewed: the check passes
    // with the reason as its summary, so a pipeline on it does not fail.
    if (error.kind() != review::ErrorKind::NothingToReview) throw;
    outcome.summary = error.what();
  }
  return makeCheckReport(std::move(outcome), providerType, workTree, options.failOn);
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

  CheckProviders made;
  try {
    made = makeProviders();
  } catch (const std::exception& error) {
    return failWith(err, std::string("cannot set up the review providers: ") + error.what());
  }
  const api::ProviderRegistry providers(std::move(made.providers), std::move(made.autoOrder));

  CheckReport report;
  try {
    report = runCheck(commandLine.options, providers);
  } catch (const review::ReviewError& error) {
    return failWith(err, error.what());
  } catch (const std::exception& error) {
    return failWith(err, std::string("the review failed: ") + error.what());
  }

  const std::string text = renderReport(report, commandLine.options.format);
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (std::fflush(out) != 0 || !written) {
    return failWith(err, std::string("cannot write the report: ") + (errno ? std::strerror(errno) : "write failed"));
  }
  return report.exitStatus();
}

}  // namespace kestrelwood::check
