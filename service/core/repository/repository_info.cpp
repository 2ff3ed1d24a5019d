#include "service/core/repository/repository_info.hpp"

#include "service/core/repository/git_repository.hpp"

namespace kestrelwood::repository {
namespace {

// Stops a diff at its first delta: a dirty check needs one change, not all.
constexpr int kFoundChange = -30000;

int stopAtFirstDelta(const git_diff*, const git_diff_delta*, const char*, void* found) {
  *static_cast<bool*>(found) = true;
  return kFoundChange;
}

/// Runs one diff with the early stop; answers whether it saw any delta.
template <typename DiffCall>
bool anyDelta(git_diff_options& options, DiffCall&& diffCall, const char* doing) {
  bool found = false;
  options.notify_cb = stopAtFirstDelta;
  options.payload = &found;
  GitPtr<git_diff, git_diff_free> diff;
  const int status = diffCall(diff.out(), &options);
  if (found) {
    git_error_clear();
    return true;
  }
  checkGit(status, doing);
  return false;
}

/// Staged changes (HEAD against the index), then unstaged and untracked ones
/// (index against the working tree), the cheaper comparison first.
bool hasUncommittedChanges(git_repository* repo, const HeadState& head) {
  GitPtr<git_index, git_index_free> index;
  checkGit(git_repository_index(index.out(), repo), "read the index");

  GitPtr<git_commit, git_commit_free> commit;
  GitPtr<git_tree, git_tree_free> tree;
  if (!head.unborn) {
    checkGit(git_commit_lookup(commit.out(), repo, &head.commit), "read HEAD's commit");
    checkGit(git_commit_tree(tree.out(), commit.get()), "read HEAD's tree");
  }

  git_diff_options staged = GIT_DIFF_OPTIONS_INIT;
  if (anyDelta(
          staged,
          [&](git_diff** out, git_diff_options* options) {
            return git_diff_tree_to_index(out, repo, tree.get(), index.get(), options);
          },
          "compare HEAD with the index")) {
    return true;
  }

  git_diff_options unstaged = GIT_DIFF_OPTIONS_INIT;
  // Recursing keeps a folder that holds only ignored files from counting as
  // untracked; the early stop still ends the walk at the first real change.
  unstaged.flags = GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS;
  return anyDelta(
      unstaged,
      [&](git_diff** out, git_diff_options* options) {
        return git_diff_index_to_workdir(out, repo, index.get(), options);
      },
      "compare the index with the working tree");
}

}  // namespace

RepositoryInfo validateRepository(const std::string& folder) {
  const GitRepository repo = GitRepository::openWorkTree(folder);
  const HeadState head = repo.head();
  return RepositoryInfo{
      .path = repo.workTree(),
      .currentBranch = head.displayName(),
      .isDirty = hasUncommittedChanges(repo.get(), head),
  };
}

}  // namespace kestrelwood::repository
