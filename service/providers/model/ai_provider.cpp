#include "service/providers/model/ai_provider.hpp"

#include <algorithm>
#include <mutex>
#include <optional>

#include "service/core/review/path_list.hpp"
#include "service/core/review_error.hpp"
#include "service/core/rules/local_provider.hpp"
#include "service/providers/model/answer_reader.hpp"
#include "service/providers/model/prompt_plan.hpp"

namespace kestrelwood::providers {
namespace {

/// How long a probe's answer is trusted: /providers, the default choice
/// and the review itself ask in quick succession.
constexpr auto kProbeLifetime = std::chrono::seconds(5);
constexpr std::size_t kPathsShown = 5;

/// The offline findings an AI review always carries: a model is shown
/// secrets masked and may not notice conflict markers, so the rules report
/// both.
bool alwaysReported(const review::Finding& finding) {
  return finding.ruleId.starts_with("secret-") || finding.ruleId == "merge-conflict-marker";
}

class AiProvider final : public review::Provider {
 public:
  AiProvider(AiProviderOptions options, AvailabilityProbe probe, std::unique_ptr<ModelClient> client)
      : options_(std::move(options)), probe_(std::move(probe)), client_(std::move(client)) {}

  std::string type() const override { return options_.type; }

  std::string name() const override {
    const auto availability = ask();
    if (availability.available || availability.reason.empty()) return options_.displayName;
    return options_.displayName + " (" + availability.reason + ")";
  }

  bool available() const override { return ask().available; }

  review::ProviderResult review(const review::ReviewInput& input) override {
    const auto deadline = Clock::now() + options_.timeLimit;
    const PromptPlan plan = planPrompts(input.changes, {changeBudget(input), options_.maxCalls});
    const std::string instructions = reviewInstructions(input.templates);

    review::ProviderResult result;
    std::vector<std::string> summaries;
    std::vector<std::string> guidelineNotes;  // each once, though every prompt may have cut the same
    int dropped = 0;
    for (std::size_t i = 0; i < plan.batches.size(); ++i) {
      if (input.stop.stop_requested()) throw review::cancelled();
      std::string content;
      if (plan.batches.size() > 1) {
        content = "Part " + std::to_string(i + 1) + " of " + std::to_string(plan.batches.size()) +
                  " of the change; the other parts are reviewed separately.\n\n";
      }
      content += plan.batches[i].content;
      const int call = static_cast<int>(i) + 1;
      const int calls = static_cast<int>(plan.batches.size());
      const std::string which = std::to_string(call) + " of " + std::to_string(calls) + ": " +
                                review::listOfPaths(plan.batches[i].files, kPathsShown);
      input.progress.report({"Model call", which, call - 1, calls});
      const auto activity = [&](const std::string& doing) {
        input.progress.report({"Model call", which + " · " + doing, call - 1, calls});
      };
      std::string callInstructions = instructions;
      if (input.guidelines) {
        auto guidelines = input.guidelines(plan.batches[i].files);
        callInstructions = withRepositoryGuidelines(std::move(callInstructions), guidelines.text);
        for (auto& note : guidelines.notes)
          if (std::find(guidelineNotes.begin(), guidelineNotes.end(), note) == guidelineNotes.end())
            guidelineNotes.push_back(std::move(note));
      }
      const std::string answer = client_->complete(
          {std::move(callInstructions), std::move(content), deadline, options_.answerTokens, activity, input.stop});
      if (input.stop.stop_requested()) throw review::cancelled();
      input.progress.report({"Reading the answer", which, call, calls});
      ModelAnswer read = readModelAnswer(answer, input.changes, options_.type);
      dropped += read.dropped;
      if (!read.summary.empty()) summaries.push_back(std::move(read.summary));
      std::move(read.findings.begin(), read.findings.end(), std::back_inserter(result.findings));
    }

    // Secrets and conflict markers do not depend on the template: the
    // generic one spares the Terraform and Ansible rules, whose findings
    // would be dropped here.
    input.progress.report({"Running the rules", "secrets and conflict markers"});
    review::ProviderResult offline = rules::reviewOffline(input.changes, review::ProjectTemplates{});
    for (auto& finding : offline.findings) {
      if (alwaysReported(finding)) result.findings.push_back(std::move(finding));
    }

    for (const auto& summary : summaries) result.notes.push_back(options_.displayName + ": " + summary);
    if (plan.batches.size() > 1) {
      result.notes.push_back("The change was reviewed in " + std::to_string(plan.batches.size()) + " parts.");
    }
    if (!plan.partlyReviewed.empty()) {
      result.notes.push_back("Only the first part of " + review::listOfPaths(plan.partlyReviewed, kPathsShown) + " was reviewed: too large for one request.");
    }
    if (!plan.notReviewed.empty()) {
      result.notes.push_back("Not reviewed by " + options_.displayName + " (over the limit of " +
                             std::to_string(options_.maxCalls) + " requests): " + review::listOfPaths(plan.notReviewed, kPathsShown) + ".");
    }
    std::move(guidelineNotes.begin(), guidelineNotes.end(), std::back_inserter(result.notes));
    if (dropped > 0) {
      result.notes.push_back(std::to_string(dropped) + (dropped == 1 ? " finding was" : " findings were") +
                             " left out: outside the changed lines, repeated, or unreadable.");
    }
    return result;
  }

 private:
  /// The budget of change text per prompt: what the repository's guidelines
  /// take of a prompt is not there for the change. Those of the whole change
  /// are the most any prompt carries (a prompt's files are some of its files).
  std::size_t changeBudget(const review::ReviewInput& input) const {
    if (!input.guidelines) return options_.tokenBudget;
    std::vector<std::string> paths;
    for (const auto& file : input.changes.files) paths.push_back(file.path);
    const auto guidelines = input.guidelines(paths).text;
    if (guidelines.empty()) return options_.tokenBudget;
    const std::size_t taken = estimateTokens(withRepositoryGuidelines({}, guidelines));
    // A prompt keeps room for some of the change whatever the guidelines take.
    return std::max(options_.tokenBudget / 4, options_.tokenBudget > taken ? options_.tokenBudget - taken : 0);
  }

  Availability ask() const {
    std::lock_guard lock(probeMutex_);
    const auto now = Clock::now();
    if (!lastProbe_ || now - probedAt_ > kProbeLifetime) {
      lastProbe_ = probe_();
      probedAt_ = now;
    }
    return *lastProbe_;
  }

  AiProviderOptions options_;
  AvailabilityProbe probe_;
  std::unique_ptr<ModelClient> client_;
  mutable std::mutex probeMutex_;
  mutable std::optional<Availability> lastProbe_;
  mutable Clock::time_point probedAt_{};
};

}  // namespace

std::unique_ptr<review::Provider> makeAiProvider(AiProviderOptions options, AvailabilityProbe probe,
                                                 std::unique_ptr<ModelClient> client) {
  return std::make_unique<AiProvider>(std::move(options), std::move(probe), std::move(client));
}

}  // namespace kestrelwood::providers
