#pragma once
// Reads the two versions of a changed file: a committed blob (its size read
// from its header first, so an oversize blob is never inflated) or the
// working tree's bytes (through the no-follow file-system unit), and cleans
// working-tree bytes as git would before comparing them.
#include <git2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "service/core/files/file_tree.hpp"
#include "service/core/repository/git_repository.hpp"
#include "service/core/repository/review_range.hpp"

namespace kestrelwood::repository {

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

enum class VersionRead {
  Read,
  Missing,  // gone, or not a regular file (a FIFO, a socket): nothing to review
  TooLarge,
  SymbolicLink,  // the file, or a folder on its way, is a link: not followed
};

/// Reads file versions on the handles of one thread.
class FileVersionReader {
 public:
  /// `repo` has the working tree (read when `workingTree`), `objects` is an
  /// object store on the same repository (GitRepository::openObjectStore).
  FileVersionReader(const GitRepository& repo, git_repository* objects, bool workingTree, std::uint64_t maxFileBytes);

  /// Loads a committed blob; false, with nothing loaded, when it is over the size cap.
  bool loadBlob(const git_oid& id, FileVersion& version);

  /// The reviewed version: the working tree's file when the target is
  /// checked out, else the committed blob. Throws ReviewError(BadRequest)
  /// when a working-tree file exists but cannot be read.
  VersionRead loadReviewed(const DeltaSide& side, FileVersion& version);

  /// The bytes as git would store them (clean filters such as line-ending
  /// conversion applied), or empty when no filter applies.
  std::string cleanForComparison(const char* path, const std::string& bytes);

 private:
  const GitRepository& repo_;
  git_repository* objects_;
  GitPtr<git_odb, git_odb_free> odb_;
  std::unique_ptr<files::FileTree> workTree_;  // null unless the working tree is reviewed
  std::uint64_t maxFileBytes_;
};

}  // namespace kestrelwood::repository
