#include "service/core/repository/change_loader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "service/core/file_descriptor.hpp"
#include "service/core/parallel_work.hpp"
#include "service/core/repository/exclusions.hpp"
#include "service/core/repository/git_repository.hpp"
#include "service/core/repository/settings_files.hpp"
#include "service/core/review_error.hpp"

namespace kestrelwood::repository {
namespace {

using review::badRequest;
using review::ErrorKind;
using review::ReviewError;

// ---------------------------------------------------------------------------
// The two ends of the range

struct ReviewedCommit {
  std::string name;  // as shown to the user
  git_oid commit{};
  bool checkedOut = false;  // the working tree belongs to it
};

/// A local branch, else a remote-tracking one; answers whether it was local.
std::optional<std::pair<git_oid, bool>> lookupBranch(git_repository* repo, const std::string& name) {
  for (const git_branch_t type : {GIT_BRANCH_LOCAL, GIT_BRANCH_REMOTE}) {
    GitPtr<git_reference, git_reference_free> ref;
    const int status = git_branch_lookup(ref.out(), repo, name.c_str(), type);
    if (status == GIT_ENOTFOUND || status == GIT_EINVALIDSPEC) continue;
    checkGit(status, "look up the branch " + name);
    GitPtr<git_object, git_object_free> commit;
    checkGit(git_reference_peel(commit.out(), ref.get(), GIT_OBJECT_COMMIT), "read the branch " + name);
    return std::pair{*git_object_id(commit.get()), type == GIT_BRANCH_LOCAL};
  }
  return std::nullopt;
}

/// Whether any branch exists: without one, and with HEAD unborn, nothing was
/// ever committed. (git_repository_is_empty also insists that HEAD names the
/// configured default branch.)
bool hasAnyBranch(git_repository* repo) {
  GitPtr<git_branch_iterator, git_branch_iterator_free> iterator;
  checkGit(git_branch_iterator_new(iterator.out(), repo, GIT_BRANCH_ALL), "list the branches");
  GitPtr<git_reference, git_reference_free> ref;
  git_branch_t type{};
  const int status = git_branch_next(ref.out(), &type, iterator.get());
  if (status == GIT_ITEROVER) return false;
  checkGit(status, "list the branches");
  return true;
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

[[noreturn]] void refuseUnborn(const std::string& branch) {
  throw badRequest("The branch " + quoted(branch) + " has no commits yet: commit something before reviewing it.");
}

ReviewedCommit resolveBase(git_repository* repo, const std::string& name) {
  if (name.empty()) throw badRequest("No base branch was given. Choose a base branch from the list.");
  const auto found = lookupBranch(repo, name);
  if (!found) {
    throw badRequest("This repository has no branch named " + quoted(name) + ". Choose a base branch from the list.");
  }
  return {.name = name, .commit = found->first};
}

ReviewedCommit resolveTarget(git_repository* repo, const HeadState& head, const std::string& name) {
  if (name.empty()) {
    if (head.unborn) refuseUnborn(head.branch);
    return {.name = head.displayName(), .commit = head.commit, .checkedOut = true};
  }
  const auto found = lookupBranch(repo, name);
  if (!found) {
    if (head.unborn && name == head.branch) refuseUnborn(name);
    throw badRequest("This repository has no branch named " + quoted(name) +
                     " to review. Choose a target branch from the list.");
  }
  const bool checkedOut = found->second && !head.detached && name == head.branch;
  return {.name = name, .commit = found->first, .checkedOut = checkedOut};
}

[[noreturn]] void refuseNothingToReview(const ReviewedCommit& base, const ReviewedCommit& target) {
  if (base.name == target.name) {
    throw ReviewError(ErrorKind::NothingToReview, "The base branch and the target branch are both " + quoted(base.name) +
                                                      ", so there is nothing to review. Choose a different base branch.");
  }
  throw ReviewError(ErrorKind::NothingToReview,
                    "The branches " + quoted(base.name) + " and " + quoted(target.name) +
                        " point at the same commit, so there is nothing to review. Choose a different base branch.");
}

bool sameEnds(const ReviewedCommit& base, const ReviewedCommit& target) {
  return base.name == target.name || git_oid_equal(&base.commit, &target.commit);
}

git_oid mergeBaseOf(git_repository* repo, const ReviewedCommit& base, const ReviewedCommit& target) {
  git_oid found{};
  const int status = git_merge_base(&found, repo, &base.commit, &target.commit);
  if (status == GIT_ENOTFOUND) {
    throw badRequest("The branches " + quoted(base.name) + " and " + quoted(target.name) +
                     " have unrelated histories: they share no commit to compare from. Choose a base branch that " +
                     quoted(target.name) + " was started from.");
  }
  checkGit(status, "find the merge base");
  return found;
}

std::string hexOf(const git_oid& id) {
  char hex[GIT_OID_HEXSZ + 1] = {};
  git_oid_tostr(hex, sizeof hex, &id);
  return hex;
}

GitPtr<git_tree, git_tree_free> treeOf(git_repository* repo, const git_oid& commitId) {
  GitPtr<git_commit, git_commit_free> commit;
  checkGit(git_commit_lookup(commit.out(), repo, &commitId), "read a commit");
  GitPtr<git_tree, git_tree_free> tree;
  checkGit(git_commit_tree(tree.out(), commit.get()), "read a commit's tree");
  return tree;
}

// ---------------------------------------------------------------------------
// Reading a working-tree file

enum class FileRead {
  Read,
  Missing,  // gone, or not a regular file (a FIFO, a socket): nothing to review
  TooLarge,
  SymbolicLink,  // the file, or a folder on its way, is a link: not followed
};

FileRead outcomeOfOpenError(int error, const std::string& relative) {
  if (error == ENOENT || error == ENOTDIR) return FileRead::Missing;
  if (error == ELOOP) return FileRead::SymbolicLink;
  throw badRequest("The file " + relative + " cannot be read: " + std::strerror(error));
}

/// Reads `relative` below `top` into `out`. Every folder on the way and the
/// file itself are opened without following symbolic links, so a link
/// cannot lead the read out of the working tree; non-blocking, so a FIFO
/// does not hang the review.
FileRead readWorkTreeFile(const std::string& top, const std::string& relative, std::uint64_t maxBytes,
                          std::string& out) {
  FileDescriptor folder(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return outcomeOfOpenError(errno, relative);
  std::string_view rest = relative;
  for (auto slash = rest.find('/'); slash != std::string_view::npos; slash = rest.find('/')) {
    const std::string name(rest.substr(0, slash));
    FileDescriptor next(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return outcomeOfOpenError(errno, relative);
    folder = std::move(next);
    rest.remove_prefix(slash + 1);
  }
  const FileDescriptor file(
      ::openat(folder.get(), std::string(rest).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return outcomeOfOpenError(errno, relative);

  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return FileRead::Missing;
  if (static_cast<std::uint64_t>(info.st_size) > maxBytes) return FileRead::TooLarge;
  out.resize(static_cast<std::size_t>(info.st_size));
  std::size_t filled = 0;
  while (true) {
    if (filled == out.size()) out.resize(out.size() + 4096);  // the file grew while being read
    const ssize_t got = ::read(file.get(), out.data() + filled, out.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw badRequest("The file " + relative + " cannot be read: " + std::strerror(errno));
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
    if (filled > maxBytes) return FileRead::TooLarge;
  }
  out.resize(filled);
  return FileRead::Read;
}

// ---------------------------------------------------------------------------
// One version of a changed file

/// A committed blob, a working-tree file's bytes, or nothing (the file does
/// not exist on that side, or is not a regular file there).
struct FileVersion {
  GitPtr<git_blob, git_blob_free> blob;
  std::string bytes;
  bool present = false;

  std::string_view text() const {
    if (!blob) return bytes;
    return {static_cast<const char*>(git_blob_rawcontent(blob.get())), std::size_t(git_blob_rawsize(blob.get()))};
  }
  bool binary() const {
    if (blob) return git_blob_is_binary(blob.get()) == 1;
    return present && git_blob_data_is_binary(bytes.data(), bytes.size()) == 1;
  }
};

bool isRegularFile(uint32_t mode) { return mode == GIT_FILEMODE_BLOB || mode == GIT_FILEMODE_BLOB_EXECUTABLE; }

/// Why an entry that is not a regular file is not reviewed.
std::optional<SkipReason> notAFile(uint32_t mode) {
  if (mode == GIT_FILEMODE_LINK) return SkipReason::SymbolicLink;
  // a gitlink, or an untracked folder holding its own repository
  if (mode == GIT_FILEMODE_COMMIT || mode == GIT_FILEMODE_TREE) return SkipReason::Submodule;
  return std::nullopt;
}

std::optional<ChangeKind> kindOf(git_delta_t status) {
  switch (status) {
    case GIT_DELTA_ADDED:
    case GIT_DELTA_UNTRACKED: return ChangeKind::Added;
    case GIT_DELTA_DELETED: return ChangeKind::Deleted;
    case GIT_DELTA_MODIFIED:
    case GIT_DELTA_CONFLICTED: return ChangeKind::Modified;
    case GIT_DELTA_RENAMED: return ChangeKind::Renamed;
    case GIT_DELTA_COPIED: return ChangeKind::Copied;
    case GIT_DELTA_TYPECHANGE: return ChangeKind::TypeChanged;
    case GIT_DELTA_UNMODIFIED:
    case GIT_DELTA_IGNORED:
    case GIT_DELTA_UNREADABLE: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<LineKind> lineKindOf(char origin) {
  switch (origin) {
    case GIT_DIFF_LINE_CONTEXT: return LineKind::Context;
    case GIT_DIFF_LINE_ADDITION: return LineKind::Added;
    case GIT_DIFF_LINE_DELETION: return LineKind::Removed;
    default: return std::nullopt;  // "\ No newline at end of file" markers
  }
}

/// Copies the hunks of `patch` into `change`, counting added and removed
/// lines; the line texts go into the change's one buffer.
void readHunks(git_patch* patch, FileChange& change) {
  const std::size_t hunkCount = git_patch_num_hunks(patch);
  change.hunks.reserve(hunkCount);
  std::vector<std::string_view> texts;  // views into the patch, copied before it goes
  for (std::size_t h = 0; h < hunkCount; ++h) {
    const git_diff_hunk* header = nullptr;
    std::size_t lineCount = 0;
    checkGit(git_patch_get_hunk(&header, &lineCount, patch, h), "read a hunk");
    Hunk& hunk = change.hunks.emplace_back(Hunk{.oldStart = header->old_start,
                                                .oldCount = header->old_lines,
                                                .newStart = header->new_start,
                                                .newCount = header->new_lines,
                                                .lines = {}});
    hunk.lines.reserve(lineCount);
    for (std::size_t l = 0; l < lineCount; ++l) {
      const git_diff_line* line = nullptr;
      checkGit(git_patch_get_line_in_hunk(&line, patch, h, l), "read a diff line");
      const auto kind = lineKindOf(line->origin);
      if (!kind) continue;
      std::string_view text(line->content, line->content_len);
      if (text.ends_with('\n')) text.remove_suffix(1);
      hunk.lines.push_back(DiffLine{.kind = *kind,
                                    .oldNumber = std::max(line->old_lineno, 0),
                                    .newNumber = std::max(line->new_lineno, 0),
                                    .text = {}});
      texts.push_back(text);
      change.addedLines += *kind == LineKind::Added;
      change.removedLines += *kind == LineKind::Removed;
    }
  }
  attachLineTexts(change, texts);
}

// ---------------------------------------------------------------------------
// Sorting the deltas into reviewed and skipped files

/// One side of a delta, copied out of the diff.
struct DeltaSide {
  std::string path;
  git_oid id{};
  uint32_t mode = 0;
  bool idKnown = false;
};

/// A delta as plain data, so that the threads that load the files never
/// touch the diff, which belongs to the thread that made it.
struct DeltaFacts {
  ChangeKind kind = ChangeKind::Modified;
  DeltaSide before, after;
};

DeltaSide sideOf(const git_diff_file& file) {
  return {.path = file.path, .id = file.id, .mode = file.mode, .idKnown = (file.flags & GIT_DIFF_FLAG_VALID_ID) != 0};
}

std::vector<DeltaFacts> factsOf(const git_diff* diff) {
  std::vector<DeltaFacts> facts;
  const std::size_t count = git_diff_num_deltas(diff);
  facts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const git_diff_delta& delta = *git_diff_get_delta(diff, i);
    if (const auto kind = kindOf(delta.status)) {
      facts.push_back({.kind = *kind, .before = sideOf(delta.old_file), .after = sideOf(delta.new_file)});
    }
  }
  return facts;
}

struct Collected {
  std::vector<FileChange> files;
  std::vector<SkippedFile> skipped;
};

/// Sorts deltas into reviewed and skipped files, on handles of its own:
/// blobs are read and compared through an object store (see
/// GitRepository::openObjectStore), the working tree through `repo`.
class ChangeCollector {
 public:
  ChangeCollector(const std::string& workTree, const ReviewedCommit& target, const ChangeLimits& limits)
      : repo_(GitRepository::openWorkTree(workTree)),
        objects_(repo_.openObjectStore()),
        workingTree_(target.checkedOut),
        attributes_(target.checkedOut ? AttributeReader::forWorkTree(repo_.get())
                                      : AttributeReader::forCommit(objects_.get(), target.commit)),
        limits_(limits) {
    checkGit(git_repository_odb(odb_.out(), objects_.get()), "open the object database");
    patchOptions_.flags = GIT_DIFF_INDENT_HEURISTIC;
  }

  void add(const DeltaFacts& delta) {
    const bool deleted = delta.kind == ChangeKind::Deleted;
    const DeltaSide& reviewed = deleted ? delta.before : delta.after;
    const std::string& path = reviewed.path;
    if (const auto reason = notAFile(reviewed.mode)) return skip(path, *reason);

    const AttributeMarks marks = attributes_.marksOf(path);
    if (const auto reason = exclusionByName(path, marks)) return skip(path, *reason);

    FileVersion before, after;
    const bool hadFile = delta.kind != ChangeKind::Added && isRegularFile(delta.before.mode);
    if (hadFile && !loadBlob(delta.before.id, before)) return skip(path, SkipReason::TooLarge);
    if (!deleted) {
      const auto outcome = loadReviewedVersion(delta.after, after);
      if (outcome == FileRead::Missing) return;  // not in the working tree (any more): nothing to review
      if (outcome == FileRead::SymbolicLink) return skip(path, SkipReason::SymbolicLink);
      if (outcome == FileRead::TooLarge) return skip(path, SkipReason::TooLarge);
    }
    if (before.binary() || after.binary()) return skip(path, SkipReason::Binary);
    if (const auto reason = exclusionByContent((deleted ? before : after).text(), marks)) return skip(path, *reason);

    FileChange change;
    change.path = path;
    change.oldPath = delta.before.path;
    change.kind = delta.kind;
    if (!unchangedContent(delta)) {
      const auto patch = patchOf(before, after, delta);
      if (git_patch_get_delta(patch.get())->flags & GIT_DIFF_FLAG_BINARY) return skip(path, SkipReason::Binary);
      readHunks(patch.get(), change);
    }
    if (!deleted) change.newText = after.blob ? std::string(after.text()) : std::move(after.bytes);
    collected_.files.push_back(std::move(change));
  }

  Collected take() { return std::move(collected_); }

 private:
  void skip(const std::string& path, SkipReason reason) {
    collected_.skipped.push_back({.path = path, .reason = reason});
  }

  /// Loads a committed blob unless it is over the size cap (read from its
  /// header, so an oversize blob is never inflated).
  bool loadBlob(const git_oid& id, FileVersion& version) {
    std::size_t size = 0;
    git_object_t type{};
    checkGit(git_odb_read_header(&size, &type, odb_.get(), &id), "read an object");
    if (size > limits_.maxFileBytes) return false;
    checkGit(git_blob_lookup(version.blob.out(), objects_.get(), &id), "read a file's content");
    version.present = true;
    return true;
  }

  FileRead loadReviewedVersion(const DeltaSide& side, FileVersion& version) {
    if (!workingTree_) return loadBlob(side.id, version) ? FileRead::Read : FileRead::TooLarge;
    const FileRead outcome = readWorkTreeFile(repo_.workTree(), side.path, limits_.maxFileBytes, version.bytes);
    version.present = outcome == FileRead::Read;
    return outcome;
  }

  /// A rename or mode change that kept the bytes has no hunks.
  static bool unchangedContent(const DeltaFacts& delta) {
    return delta.before.idKnown && delta.after.idKnown && !git_oid_is_zero(&delta.after.id) &&
           git_oid_equal(&delta.before.id, &delta.after.id);
  }

  GitPtr<git_patch, git_patch_free> patchOf(const FileVersion& before, const FileVersion& after,
                                            const DeltaFacts& delta) {
    GitPtr<git_patch, git_patch_free> patch;
    const char* oldPath = delta.before.path.c_str();
    const char* newPath = delta.after.path.c_str();
    if (after.blob || !after.present) {
      checkGit(git_patch_from_blobs(patch.out(), before.blob.get(), oldPath, after.blob.get(), newPath, &patchOptions_),
               "compare a file");
      return patch;
    }
    // The working-tree bytes go through the same clean filters git applies
    // before comparing (line-ending conversion), so the diff shows real changes.
    const std::string cleaned = cleanForComparison(newPath, after.bytes);
    const std::string& compared = cleaned.empty() ? after.bytes : cleaned;
    checkGit(git_patch_from_blob_and_buffer(patch.out(), before.blob.get(), oldPath, compared.data(), compared.size(),
                                            newPath, &patchOptions_),
             "compare a file");
    return patch;
  }

  /// The bytes as git would store them, or empty when no filter applies.
  std::string cleanForComparison(const char* path, const std::string& bytes) {
    GitPtr<git_filter_list, git_filter_list_free> filters;
    checkGit(git_filter_list_load(filters.out(), repo_.get(), nullptr, path, GIT_FILTER_TO_ODB, GIT_FILTER_DEFAULT),
             "load the filters of a file");
    if (!filters) return {};
    git_buf out = {};
    const int status = git_filter_list_apply_to_buffer(&out, filters.get(), bytes.data(), bytes.size());
    std::string cleaned = status < 0 ? std::string{} : std::string(out.ptr, out.size);
    git_buf_dispose(&out);
    checkGit(status, "filter a file");
    return cleaned;
  }

  GitRepository repo_;
  GitPtr<git_repository, git_repository_free> objects_;
  bool workingTree_;
  AttributeReader attributes_;
  ChangeLimits limits_;
  GitPtr<git_odb, git_odb_free> odb_;
  git_diff_options patchOptions_ = GIT_DIFF_OPTIONS_INIT;
  Collected collected_;
};

/// Loads and compares every changed file, spread over a few threads that
/// each take the next delta from a shared counter; answers the files and
/// skipped files ordered by path.
Collected collectChanges(const std::vector<DeltaFacts>& deltas, const std::string& workTree,
                         const ReviewedCommit& target, const ChangeLimits& limits) {
  const bool threadSafe = (git_libgit2_features() & GIT_FEATURE_THREADS) != 0;
  const unsigned workers = threadSafe ? workerCount(deltas.size()) : 1;
  std::atomic<std::size_t> next{0};
  std::vector<Collected> parts(workers);
  std::vector<std::exception_ptr> failures(workers);
  const auto work = [&](unsigned worker) {
    try {
      ChangeCollector collector(workTree, target, limits);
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

  Collected all = std::move(parts[0]);
  for (unsigned worker = 1; worker < workers; ++worker) {
    std::move(parts[worker].files.begin(), parts[worker].files.end(), std::back_inserter(all.files));
    std::move(parts[worker].skipped.begin(), parts[worker].skipped.end(), std::back_inserter(all.skipped));
  }
  const auto byPath = [](const auto& a, const auto& b) { return a.path < b.path; };
  std::sort(all.files.begin(), all.files.end(), byPath);
  std::sort(all.skipped.begin(), all.skipped.end(), byPath);
  return all;
}

/// The merge base's tree against the target's tree, or against the working
/// tree (through the index, untracked files included) when it is checked out.
GitPtr<git_diff, git_diff_free> diffOf(git_repository* repo, git_tree* mergeBaseTree, const ReviewedCommit& target) {
  git_diff_options options = GIT_DIFF_OPTIONS_INIT;
  options.flags = GIT_DIFF_INCLUDE_TYPECHANGE;
  GitPtr<git_diff, git_diff_free> diff;
  if (target.checkedOut) {
    options.flags |= GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS;
    // A submodule counts as changed when its commit moved, not when its own
    // working tree is dirty (which would need a status of the submodule).
    options.ignore_submodules = GIT_SUBMODULE_IGNORE_DIRTY;
    checkGit(git_diff_tree_to_workdir_with_index(diff.out(), repo, mergeBaseTree, &options),
             "compare the working tree");
  } else {
    const auto targetTree = treeOf(repo, target.commit);
    checkGit(git_diff_tree_to_tree(diff.out(), repo, mergeBaseTree, targetTree.get(), &options),
             "compare the branches");
  }

  git_diff_find_options find = GIT_DIFF_FIND_OPTIONS_INIT;
  find.flags = GIT_DIFF_FIND_RENAMES | (target.checkedOut ? GIT_DIFF_FIND_FOR_UNTRACKED : 0);
  checkGit(git_diff_find_similar(diff.get(), &find), "detect renamed files");
  return diff;
}

}  // namespace

ChangeSet loadChangeSet(const std::string& folder, const std::string& baseBranch, const std::string& targetBranch,
                        const ChangeLimits& limits) {
  const GitRepository repo = GitRepository::openWorkTree(folder);
  const HeadState head = repo.head();
  if (head.unborn && !hasAnyBranch(repo.get())) {
    throw badRequest("This repository has no commits yet, so there is nothing to review. Commit something first.");
  }
  const ReviewedCommit base = resolveBase(repo.get(), baseBranch);
  const ReviewedCommit target = resolveTarget(repo.get(), head, targetBranch);
  if (sameEnds(base, target) && !target.checkedOut) refuseNothingToReview(base, target);
  const git_oid mergeBase = mergeBaseOf(repo.get(), base, target);

  // Two commits are compared without the working tree in sight; the
  // working tree only through the handle that has it.
  const auto objectStore = repo.openObjectStore();
  git_repository* differ = target.checkedOut ? repo.get() : objectStore.get();
  const auto mergeBaseTree = treeOf(differ, mergeBase);
  const std::vector<DeltaFacts> deltas = factsOf(diffOf(differ, mergeBaseTree.get(), target).get());
  Collected collected = collectChanges(deltas, repo.workTree(), target, limits);

  ChangeSet changes;
  changes.workTree = repo.workTree();
  changes.baseBranch = baseBranch;
  changes.targetBranch = target.name;
  changes.mergeBase = hexOf(mergeBase);
  changes.includesWorkingTree = target.checkedOut;
  changes.files = std::move(collected.files);
  changes.skipped = std::move(collected.skipped);
  if (sameEnds(base, target) && changes.files.empty() && changes.skipped.empty()) refuseNothingToReview(base, target);
  changes.settingsFiles = readSettingsFiles(repo, target.checkedOut ? nullptr : &target.commit);
  return changes;
}

}  // namespace kestrelwood::repository
