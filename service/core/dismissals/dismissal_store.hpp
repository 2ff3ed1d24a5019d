#pragma once
// Where a repository's dismissals are kept: <git folder>/kestrelwood/dismissed.json
// in the git folder every working tree of the repository shares, so they
// hold for all its worktrees, are never committed and never show in
// `git status`. The folder is made 0700 and the file 0600; each change is
// written to a temporary file and renamed into place. A file that cannot be
// read or parsed is reported, never overwritten: the user decides what
// becomes of it.
// Thread: any; changes from several request threads are made one at a time.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "service/core/dismissals/dismissal_list.hpp"
#include "service/core/repository/git_repository.hpp"

namespace kestrelwood::dismissals {

/// A dismissal file that cannot be read, parsed or written: its sentence
/// names the file and says why.
class DismissalFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DismissalStore {
 public:
  /// The store of the repository `repo` belongs to; nothing is read yet.
  explicit DismissalStore(const repository::GitRepository& repo);

  /// The dismissal file's absolute path.
  const std::string& path() const { return path_; }

  /// The dismissals in the order they were made; none when there is no
  /// file. Throws DismissalFileError.
  std::vector<Dismissal> read() const;

  /// Adds `dismissal`, or for a fingerprint dismissed already gives it the
  /// new reason (and the rule, file and title when `dismissal` knows them),
  /// keeping the date it was first dismissed. Throws DismissalFileError,
  /// leaving the file as it was.
  void dismiss(const Dismissal& dismissal);

  /// Removes the dismissal of `fingerprint`; false when there was none (the
  /// file is then not written). Throws DismissalFileError.
  bool undismiss(const std::string& fingerprint);

 private:
  void write(const std::vector<Dismissal>& dismissals) const;

  std::string gitFolder_;
  std::string path_;
};

}  // namespace kestrelwood::dismissals
