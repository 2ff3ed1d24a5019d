#include "service/core/repository/change_collector.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "service/core/parallel_work.hpp"
#include "service/core/repository/exclusions.hpp"
#include "service/core/repository/file_diff.hpp"
#include "service/core/repository/file_versions.hpp"
#include "service/core/repository/git_repository.hpp"

namespace kestrelwood::repository {
namespace {

bool isRegularFile(uint32_t mode) { return mode == GIT_FILEMODE_BLOB || mode == GIT_FILEMODE_BLOB_EXECUTABLE; }

/// Why an entry that is not a regular file is not reviewed.
std::optional<SkipReason> notAFile(uint32_t mode) {
  if (mode == GIT_FILEMODE_LINK) return SkipReason::SymbolicLink;
  // a gitlink, or an untracked folder holding its own repository
  if (mode == GIT_FILEMODE_COMMIT || mode == GIT_FILEMODE_TREE) return SkipReason::Submodule;
  return std::nullopt;
}

/// Sorts deltas into reviewed and skipped files, on handles of its own:
/// blobs are read and compared through an object store (see
/// GitRepository::openObjectStore), the working tree through `repo`.
class ChangeCollector {
 public:
  ChangeCollector(const std::string& workTree, const ReviewedCommit& target, const ChangeLimits& limits,
                  const AttributeScope& attributeScope)
      : repo_(GitRepository::openWorkTree(workTree)),
        objects_(repo_.openObjectStore()),
        versions_(repo_, objects_.get(), target.checkedOut, limits.maxFileBytes),
        attributes_(target.checkedOut ? AttributeReader::forWorkTree(repo_.get(), attributeScope)
                                      : AttributeReader::forCommit(objects_.get(), target.commit, attributeScope)),
        keepsWholeText_(limits.keepsWholeText) {}

  void add(const DeltaFacts& delta) {
    const bool deleted = delta.kind == ChangeKind::Deleted;
    const DeltaSide& reviewed = deleted ? delta.before : delta.after;
    const std::string& path = reviewed.path;
    if (const auto reason = notAFile(reviewed.mode)) return skip(path, *reason);

    const AttributeMarks marks = attributes_.marksOf(path);
    if (const auto reason = exclusionByName(path, marks)) return skip(path, *reason);

    FileVersion before, after;
    const bool hadFile = delta.kind != ChangeKind::Added && isRegularFile(delta.before.mode);
    if (hadFile && !versions_.loadBlob(delta.before.id, before)) return skip(path, SkipReason::TooLarge);
    if (!deleted) {
      const auto outcome = versions_.loadReviewed(delta.after, after);
      if (outcome == VersionRead::Missing) return;  // not in the working tree (any more): nothing to review
      if (outcome == VersionRead::SymbolicLink) return skip(path, SkipReason::SymbolicLink);
      if (outcome == VersionRead::TooLarge) return skip(path, SkipReason::TooLarge);
    }
    if (before.binary() || after.binary()) return skip(path, SkipReason::Binary);
    if (const auto reason = exclusionByContent((deleted ? before : after).text(), marks)) return skip(path, *reason);

    FileChange change;
    change.path = path;
    change.oldPath = delta.before.path;
    change.kind = delta.kind;
    std::vector<std::string_view> lineTexts;  // none for a rename or mode change that kept the bytes
    if (!unchangedContent(delta)) {
      if (!compare(before, after, marks.diffDriver ? path.c_str() : nullptr, change))
        return skip(path, SkipReason::Binary);
      lineTexts = differ_.lineTexts();
    }
    std::string shortened;
    const std::string_view newText = deleted ? std::string_view{} : reviewedText(path, after, change.hunks, shortened);
    attachTexts(change, newText, lineTexts);
    collected_.files.push_back(std::move(change));
  }

  CollectedChanges take() { return std::move(collected_); }

 private:
  void skip(const std::string& path, SkipReason reason) {
    collected_.skipped.push_back({.path = path, .reason = reason});
  }

  /// A rename or mode change that kept the bytes has no hunks.
  static bool unchangedContent(const DeltaFacts& delta) {
    return delta.before.idKnown && delta.after.idKnown && !git_oid_is_zero(&delta.after.id) &&
           git_oid_equal(&delta.before.id, &delta.after.id);
  }

  bool compare(const FileVersion& before, const FileVersion& after, const char* driverPath, FileChange& change) {
    if (after.blob || !after.present) return differ_.compare({before.blob.get()}, {after.blob.get()}, driverPath, change);
    // The working-tree bytes go through the same clean filters git applies
    // before comparing (line-ending conversion), so the diff shows real changes.
    const std::string cleaned = versions_.cleanForComparison(change.path.c_str(), after.bytes);
    return differ_.compare({before.blob.get()}, {.bytes = cleaned.empty() ? &after.bytes : &cleaned}, driverPath,
                           change);
  }

  /// The whole reviewed text for a file some reviewer reads whole, else the
  /// lines its hunks show, made in `shortened`.
  std::string_view reviewedText(const std::string& path, const FileVersion& after, const std::vector<Hunk>& hunks,
                                std::string& shortened) const {
    const std::string_view text = after.text();
    if (!keepsWholeText_ || keepsWholeText_(path, text)) return text;
    shortened = hunkLinesOf(text, hunks);
    return shortened;
  }

  GitRepository repo_;
  GitPtr<git_repository, git_repository_free> objects_;
  FileVersionReader versions_;
  AttributeReader attributes_;
  std::function<bool(std::string_view, std::string_view)> keepsWholeText_;
  FileDiffer differ_;
  CollectedChanges collected_;
};

/// Where the attributes may mark the reviewed paths of `deltas`, found on
/// handles that are closed again before the files are loaded.
AttributeScope attributeScopeOf(const std::vector<DeltaFacts>& deltas, const std::string& workTree,
                                const ReviewedCommit& target) {
  std::vector<std::string_view> paths;
  paths.reserve(deltas.size());
  for (const auto& delta : deltas) paths.push_back(delta.kind == ChangeKind::Deleted ? delta.before.path : delta.after.path);
  const GitRepository repo = GitRepository::openWorkTree(workTree);
  if (target.checkedOut) return AttributeScope::forWorkTree(repo.get(), paths);
  return AttributeScope::forCommit(repo.openObjectStore().get(), target.commit, paths);
}

}  // namespace

// Spread over a few threads that each take the next delta from a shared counter.
CollectedChanges collectChanges(const std::vector<DeltaFacts>& deltas, const std::string& workTree,
                                const ReviewedCommit& target, const ChangeLimits& limits) {
  const bool threadSafe = (git_libgit2_features() & GIT_FEATURE_THREADS) != 0;
  const unsigned workers = threadSafe ? workerCount(deltas.size()) : 1;
  const AttributeScope attributeScope = attributeScopeOf(deltas, workTree, target);
  std::atomic<std::size_t> next{0};
  std::vector<CollectedChanges> parts(workers);
  std::vector<std::exception_ptr> failures(workers);
  const auto work = [&](unsigned worker) {
    try {
      ChangeCollector collector(workTree, target, limits, attributeScope);
      for (std::size_t i = next++; i < deltas.size(); i = next++) collector.add(deltas[i]);
      parts[worker] = collector.take();
    } catch (...) {
      failures[worker] = std::current_exception();
      next = deltas.size();  // the others stop early
    }
  };
  runWorkers(workers, work);
  for (const auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }

  CollectedChanges all;
  std::size_t files = 0, skipped = 0;
  for (const auto& part : parts) {
    files += part.files.size();
    skipped += part.skipped.size();
  }
  all.files.reserve(files);
  all.skipped.reserve(skipped);
  for (unsigned worker = 0; worker < workers; ++worker) {
    std::move(parts[worker].files.begin(), parts[worker].files.end(), std::back_inserter(all.files));
    std::move(parts[worker].skipped.begin(), parts[worker].skipped.end(), std::back_inserter(all.skipped));
    parts[worker] = {};
  }
  const auto byPath = [](const auto& a, const auto& b) { return a.path < b.path; };
  std::sort(all.files.begin(), all.files.end(), byPath);
  std::sort(all.skipped.begin(), all.skipped.end(), byPath);
  return all;
}

}  // namespace kestrelwood::repository
