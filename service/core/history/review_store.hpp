#pragma once
// The reviews this user ran, kept on disk: one JSON file per review in one
// folder per repository, so listing a repository reads only its own files.
//   <folder>/<24 hex digits of the work tree's SHA-256>/<review id>.json
// The folders are made 0700 and the files 0600; each file is written to a
// temporary name, flushed and renamed into place, so a crash or a full disk
// leaves every stored review whole. At most `perRepository` reviews are kept
// per repository, the oldest dropped. A file that cannot be read or parsed
// is skipped with one log line.
// Thread: one store may be used from many request threads at once.
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/core/history/stored_review.hpp"

namespace kestrelwood::history {

/// $XDG_STATE_HOME/kestrelwood/reviews when XDG_STATE_HOME is an absolute
/// path, else $HOME/.local/state/kestrelwood/reviews; empty when neither
/// names a folder (then nothing is stored).
std::string defaultReviewsFolder();

class ReviewStore {
 public:
  static constexpr std::size_t kDefaultPerRepository = 50;
  using Log = std::function<void(const std::string&)>;

  /// `log` receives each line without its newline; unset: standard error.
  explicit ReviewStore(std::string folder, std::size_t perRepository = kDefaultPerRepository, Log log = {});

  const std::string& folder() const { return folder_; }

  /// Stores `review` (its id must be a review id), making the folders it
  /// needs, then drops its repository's oldest beyond the limit. Throws
  /// std::runtime_error naming the step that failed; nothing stored before
  /// is changed then.
  void save(const StoredReview& review);

  /// The stored reviews of the working tree `repoPath`, newest first.
  std::vector<StoredReview> list(const std::string& repoPath) const;

  /// The review stored under `id`; nullopt for an id of the wrong shape
  /// (checked before any file is named) or one not stored.
  std::optional<StoredReview> find(std::string_view id) const;

  /// The newest stored review of `repoPath` with these branches.
  std::optional<StoredReview> newest(const std::string& repoPath, const std::string& baseBranch,
                                     const std::string& targetBranch) const;

 private:
  std::optional<StoredReview> readFile(const std::string& relative) const;
  void prune(int repositoryFolder, const std::string& repoPath);
  void log(const std::string& line) const;

  std::string folder_;
  std::size_t perRepository_;
  Log log_;
  std::mutex saveMutex_;  // one save and its pruning at a time
};

}  // namespace kestrelwood::history
