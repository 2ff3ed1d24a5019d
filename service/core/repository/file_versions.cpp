#include "service/core/repository/file_versions.hpp"

#include "service/core/review_error.hpp"

namespace kestrelwood::repository {
namespace {

[[noreturn]] void refuseUnreadable(const std::string& relative, const files::FileStatus& status) {
  throw review::badRequest("The file " + relative + " cannot be read: " + status.errorText());
}

}  // namespace

FileVersionReader::FileVersionReader(const GitRepository& repo, git_repository* objects, bool workingTree,
                                     std::uint64_t maxFileBytes)
    : repo_(repo), objects_(objects), maxFileBytes_(maxFileBytes) {
  checkGit(git_repository_odb(odb_.out(), objects_), "open the object database");
  if (workingTree) {
    files::FileStatus status;
    workTree_ = files::openDiskTree(repo.workTree(), status);
    if (!workTree_) refuseUnreadable(repo.workTree(), status);
  }
}

bool FileVersionReader::loadBlob(const git_oid& id, FileVersion& version) {
  std::size_t size = 0;
  git_object_t type{};
  checkGit(git_odb_read_header(&size, &type, odb_.get(), &id), "read an object");
  if (size > maxFileBytes_) return false;
  checkGit(git_blob_lookup(version.blob.out(), objects_, &id), "read a file's content");
  version.present = true;
  return true;
}

VersionRead FileVersionReader::loadReviewed(const DeltaSide& side, FileVersion& version) {
  if (!workTree_) return loadBlob(side.id, version) ? VersionRead::Read : VersionRead::TooLarge;
  files::FileSnapshot snapshot;
  const auto status = workTree_->read(side.path, snapshot, maxFileBytes_);
  using files::FileProblem;
  switch (status.problem) {
    case FileProblem::None:
      version.bytes = std::move(snapshot.bytes);
      version.present = true;
      return VersionRead::Read;
    case FileProblem::Link: return VersionRead::SymbolicLink;
    case FileProblem::TooLarge: return VersionRead::TooLarge;
    case FileProblem::SystemError: refuseUnreadable(side.path, status);
    default:
      // Gone since the diff, not a regular file, or a name the walk never
      // opens (under .git): nothing to review.
      return VersionRead::Missing;
  }
}

std::string FileVersionReader::cleanForComparison(const char* path, const std::string& bytes) {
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

}  // namespace kestrelwood::repository
