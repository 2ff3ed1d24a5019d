#include "service/core/rules/local_provider.hpp"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>
#include <tuple>

#include "service/core/parallel_work.hpp"
#include "service/core/repository/settings_files.hpp"
#include "service/core/review/path_list.hpp"
#include "service/core/review/project_template.hpp"
#include "service/core/rules/ansible_rules.hpp"
#include "service/core/rules/diff_smell_rules.hpp"
#include "service/core/rules/masking.hpp"
#include "service/core/rules/reviewed_file.hpp"
#include "service/core/rules/secret_rules.hpp"
#include "service/core/rules/suppressions.hpp"
#include "service/core/rules/terraform_file.hpp"
#include "service/core/rules/terraform_rules.hpp"
#include "service/core/review_error.hpp"

namespace kestrelwood::rules {
namespace {

constexpr std::size_t kPathsShown = 3;

/// Masks what a finding shows of the files: its suggested lines and its
/// explanation (titles and recommendations are the rules' own fixed texts).
/// The fix keeps the file's real lines.
void maskShownTexts(review::Finding& finding, const KnownSecrets& secrets) {
  finding.explanation = secrets.mask(finding.explanation);
  for (auto& line : finding.suggestedLines) line = secrets.mask(line);
}

void orderAndDeduplicate(std::vector<review::Finding>& findings) {
  // Sorts positions rather than findings, so that each finding moves once.
  const auto key = [&](std::size_t i) {
    const auto& f = findings[i];
    return std::tie(f.file, f.line, f.severity, f.ruleId);
  };
  std::vector<std::size_t> order(findings.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
  // The first of a file, line and rule is its most severe; its duplicates
  // sit in the same run of findings on that file and line.
  std::vector<review::Finding> kept;
  kept.reserve(findings.size());
  for (const auto index : order) {
    auto& finding = findings[index];
    bool seen = false;
    for (auto other = kept.rbegin(); !seen && other != kept.rend(); ++other) {
      if (other->file != finding.file || other->line != finding.line) break;
      seen = other->ruleId == finding.ruleId;
    }
    if (!seen) kept.push_back(std::move(finding));
  }
  findings = std::move(kept);
}

/// What the rules that look at one file at a time found in it, and what
/// the Terraform rules of every folder need to know of it.
struct FileOutcome {
  std::vector<review::Finding> findings;
  KnownSecrets secrets;
  bool unreadableYaml = false;
  bool terraformJson = false;
  bool terraformHcl = false;  // read again with its folder's other HCL files
  std::vector<std::string> publicAccessBuckets;
};

/// Runs the one-file rules on `change` and silences what its own lines
/// silence. The file's view (its line index) lives only for this call.
FileOutcome reviewOneFile(const repository::FileChange& change, review::ProjectTemplates templates,
                          const AnsibleLintLists& lists, std::chrono::sys_days today) {
  const ReviewedFile file(change);
  FileOutcome outcome;
  checkSecrets(file, outcome.findings, outcome.secrets);
  checkDiffSmells(file, outcome.findings);
  if (templates.ansible && review::isAnsibleFile(file.path(), change.newText))
    outcome.unreadableYaml = !checkAnsibleFile(file, outcome.findings);
  if (templates.terraform && review::isTerraformFile(file.path()) && !isHclTerraformFile(file.path()))
    outcome.terraformJson = !file.addedLines().empty();
  // What the users silenced goes before anything is shown or ordered.
  applySuppressions(outcome.findings, std::vector<const ReviewedFile*>{&file}, lists, today);
  if (templates.terraform && isHclTerraformFile(file.path())) {
    outcome.terraformHcl = true;
    outcome.publicAccessBuckets = publicAccessBucketsIn(file);
  }
  return outcome;
}

/// The Terraform rules, one module folder at a time and the folders in
/// parallel: only one folder's views and HCL readings are held per worker,
/// however many Terraform files the change has. `hclFiles` are indices into
/// `changes.files`, in path order.
std::vector<review::Finding> reviewTerraformFolders(const repository::ChangeSet& changes,
                                                    const std::vector<std::size_t>& hclFiles,
                                                    const std::vector<std::string>& publicAccessBuckets,
                                                    const AnsibleLintLists& lists, std::chrono::sys_days today) {
  std::map<std::string_view, std::vector<std::size_t>> byFolder;
  for (const auto index : hclFiles) byFolder[terraform::folderOf(changes.files[index].path)].push_back(index);
  std::vector<const std::vector<std::size_t>*> folders;
  for (const auto& [folder, indices] : byFolder) folders.push_back(&indices);

  std::vector<std::vector<review::Finding>> found(folders.size());
  forEachIndex(folders.size(), [&](std::size_t f) {
    std::vector<ReviewedFile> views;
    views.reserve(folders[f]->size());
    for (const auto index : *folders[f]) views.emplace_back(changes.files[index]);
    std::vector<const ReviewedFile*> files;
    for (const auto& view : views) files.push_back(&view);
    checkTerraformModule(files, publicAccessBuckets, found[f]);
    applySuppressions(found[f], files, lists, today);
  });
  std::vector<review::Finding> findings;
  for (auto& folderFindings : found) std::move(folderFindings.begin(), folderFindings.end(), std::back_inserter(findings));
  return findings;
}

/// The skip and warn lists of the repository's ansible-lint settings, or
/// none with a note when the file cannot be read.
AnsibleLintLists ansibleLintListsOf(const repository::ChangeSet& changes, std::vector<std::string>& notes) {
  const auto settings = repository::findSettings(changes, repository::kAnsibleLintSettingsNames);
  if (!settings) return {};
  if (auto lists = parseAnsibleLintLists(settings->text)) return std::move(*lists);
  notes.push_back("The repository's " + std::string(settings->path) +
                  " is not valid YAML, so its skip_list and warn_list were not applied.");
  return {};
}

}  // namespace

review::ProviderResult reviewOffline(const repository::ChangeSet& changes, review::ProjectTemplates templates) {
  review::ProviderResult result;
  std::vector<std::string> settingsNotes;
  const auto lists = templates.ansible ? ansibleLintListsOf(changes, settingsNotes) : AnsibleLintLists{};
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());

  // The rules of one file at a time run in parallel, each file's view
  // built and dropped in its worker, so the views of a large change are
  // never all held at once; each file's outcome has its own slot, so the
  // result does not depend on the threads.
  std::vector<FileOutcome> outcomes(changes.files.size());
  forEachIndex(changes.files.size(),
               [&](std::size_t i) { outcomes[i] = reviewOneFile(changes.files[i], templates, lists, today); });

  std::vector<std::string> unreadableYaml, terraformJson, publicAccessBuckets;
  std::vector<std::size_t> hclFiles;
  KnownSecrets secrets;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    auto& outcome = outcomes[i];
    std::move(outcome.findings.begin(), outcome.findings.end(), std::back_inserter(result.findings));
    secrets.addAll(outcome.secrets);
    if (outcome.unreadableYaml) unreadableYaml.push_back(changes.files[i].path);
    if (outcome.terraformJson) terraformJson.push_back(changes.files[i].path);
    if (outcome.terraformHcl) hclFiles.push_back(i);
    std::move(outcome.publicAccessBuckets.begin(), outcome.publicAccessBuckets.end(),
              std::back_inserter(publicAccessBuckets));
  }
  if (templates.terraform) {
    auto terraformFindings = reviewTerraformFolders(changes, hclFiles, publicAccessBuckets, lists, today);
    std::move(terraformFindings.begin(), terraformFindings.end(), std::back_inserter(result.findings));
  }

  for (auto& finding : result.findings) maskShownTexts(finding, secrets);
  orderAndDeduplicate(result.findings);

  if (!unreadableYaml.empty())
    result.notes.push_back("The Ansible rules skipped " + review::listOfPaths(unreadableYaml, kPathsShown) + ": not valid YAML.");
  if (!terraformJson.empty())
    result.notes.push_back("The Terraform rules read HCL only, so " + review::listOfPaths(terraformJson, kPathsShown) +
                           " got the general checks alone.");
  for (auto& note : settingsNotes) result.notes.push_back(std::move(note));
  return result;
}

review::ProviderResult LocalProvider::review(const review::ReviewInput& input) {
  const auto count = input.changes.files.size();
  input.progress.report({"Running the rules", std::to_string(count) + (count == 1 ? " file" : " files")});
  // The rules take seconds at most: a stop is honoured before and after them.
  if (input.stop.stop_requested()) throw review::cancelled();
  auto result = reviewOffline(input.changes, input.templates);
  if (input.stop.stop_requested()) throw review::cancelled();
  return result;
}

std::unique_ptr<review::Provider> makeLocalProvider() { return std::make_unique<LocalProvider>(); }

}  // namespace kestrelwood::rules
