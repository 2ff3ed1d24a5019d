#include "service/core/repository/settings_files.hpp"

#include <git2.h>

#include <algorithm>
#include <string>

#include "service/core/files/file_tree.hpp"
#include "service/core/repository/git_repository.hpp"

namespace kestrelwood::repository {
namespace {

std::vector<std::string_view> allSettingsNames() {
  std::vector<std::string_view> names;
  for (const auto list : {std::span<const std::string_view>(kShellcheckSettingsNames),
                          std::span<const std::string_view>(kYamllintSettingsNames),
                          std::span<const std::string_view>(kAnsibleLintSettingsNames),
                          std::span<const std::string_view>(kReviewSettingsNames)})
    names.insert(names.end(), list.begin(), list.end());
  return names;
}

/// The bytes of `relative` in the committed `tree`, when it is a regular
/// file (not a link, not a submodule) within the size cap.
std::optional<std::string> readCommitted(git_repository* repo, git_tree* tree, const std::string& relative,
                                         bool& tooLarge) {
  tooLarge = false;
  GitPtr<git_tree_entry, git_tree_entry_free> entry;
  if (git_tree_entry_bypath(entry.out(), tree, relative.c_str()) != 0) return std::nullopt;
  const auto mode = git_tree_entry_filemode(entry.get());
  if (mode != GIT_FILEMODE_BLOB && mode != GIT_FILEMODE_BLOB_EXECUTABLE) return std::nullopt;

  GitPtr<git_odb, git_odb_free> odb;
  std::size_t size = 0;
  git_object_t type{};
  if (git_repository_odb(odb.out(), repo) != 0 ||
      git_odb_read_header(&size, &type, odb.get(), git_tree_entry_id(entry.get())) != 0)
    return std::nullopt;
  tooLarge = size > kMaxSettingsFileBytes;
  if (tooLarge) return std::nullopt;
  GitPtr<git_blob, git_blob_free> blob;
  if (git_blob_lookup(blob.out(), repo, git_tree_entry_id(entry.get())) != 0) return std::nullopt;
  return std::string(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                     static_cast<std::size_t>(git_blob_rawsize(blob.get())));
}

/// The bytes of `relative` in the working tree, through the file-system
/// unit: no link followed on any component, only a regular file within the
/// cap (a FIFO cannot hang the review).
std::optional<std::string> readWorking(const files::FileTree& tree, std::string_view relative, bool& tooLarge) {
  files::FileSnapshot snapshot;
  const auto status = tree.read(relative, snapshot, kMaxSettingsFileBytes);
  tooLarge = status.problem == files::FileProblem::TooLarge;
  if (!status.ok()) return std::nullopt;
  return std::move(snapshot.bytes);
}

}  // namespace

std::vector<SettingsFile> readSettingsFiles(const GitRepository& repo, const git_oid* commit) {
  std::vector<SettingsFile> found;
  bool tooLarge = false;
  const auto keep = [&](std::string_view name, std::optional<std::string> text) {
    const bool reviewSettings =
        std::find(kReviewSettingsNames.begin(), kReviewSettingsNames.end(), name) != kReviewSettingsNames.end();
    if (text) found.push_back({std::string(name), std::move(*text)});
    else if (tooLarge && reviewSettings) found.push_back({std::string(name), {}, true});
  };
  if (commit) {
    GitPtr<git_commit, git_commit_free> object;
    GitPtr<git_tree, git_tree_free> tree;
    checkGit(git_commit_lookup(object.out(), repo.get(), commit), "read a commit");
    checkGit(git_commit_tree(tree.out(), object.get()), "read a commit's tree");
    for (const auto name : allSettingsNames())
      keep(name, readCommitted(repo.get(), tree.get(), std::string(name), tooLarge));
  } else {
    files::FileStatus status;
    const auto tree = files::openDiskTree(repo.workTree(), status);
    if (!tree) return found;
    for (const auto name : allSettingsNames()) keep(name, readWorking(*tree, name, tooLarge));
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return found;
}

}  // namespace kestrelwood::repository
