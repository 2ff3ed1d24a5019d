#include "service/core/apply/work_tree_path.hpp"

#include <cstring>
#include <utility>

#include "service/core/review_error.hpp"

namespace kestrelwood::apply {
namespace {

using files::FileProblem;
using files::FileStatus;

std::string withReason(const FileStatus& status) { return " (" + std::string(std::strerror(status.error)) + ")"; }

[[noreturn]] void refuseOpen(const FileStatus& status, const std::string& path) {
  switch (status.problem) {
    case FileProblem::EmptyPath: throw review::badRequest("No file was given to apply the fix to.");
    case FileProblem::NulByte: throw review::badRequest("The file path is not valid: it contains a NUL character.");
    case FileProblem::AbsolutePath:
      throw review::badRequest("The file path must be relative to the top of the working tree, not absolute: " + path);
    case FileProblem::ParentStep:
      throw review::badRequest("The file path must stay inside the working tree, without \"..\": " + path);
    case FileProblem::EmptyPart:
      throw review::badRequest("The file path must name each folder once, without empty or \".\" parts: " + path);
    case FileProblem::GitFolder: throw review::badRequest("A fix never changes git's own files under .git: " + path);
    case FileProblem::Link:
      throw review::badRequest("The path goes through a symbolic link (" + status.part +
                               "), and a fix is never written through a link: " + path);
    case FileProblem::NotAFolder: throw review::badRequest(status.part + " is not a folder, in the path " + path);
    case FileProblem::Missing: throw review::badRequest("The file does not exist in the working tree: " + path);
    case FileProblem::NotRegular: throw review::badRequest("The path is not a regular file: " + path);
    case FileProblem::SystemError:
      if (status.step == "open a folder") {
        throw review::badRequest("A folder on the path cannot be opened: " + path + withReason(status));
      }
      throw review::badRequest("The file cannot be reached: " + path + withReason(status));
    case FileProblem::None:
    case FileProblem::TooLarge:
    case FileProblem::Exists: break;
  }
  throw review::badRequest("The file cannot be reached: " + path);
}

}  // namespace

std::unique_ptr<files::FileTree> openWorkTreeFiles(const std::string& workTree) {
  // The top itself is trusted as the repository reported it (links above it are the user's own).
  FileStatus status;
  auto tree = files::openDiskTree(workTree, status);
  if (!tree) throw review::badRequest("The working tree cannot be opened: " + workTree + withReason(status));
  return tree;
}

WorkTreeFile WorkTreeFile::open(const files::FileTree& tree, const std::string& relativePath) {
  std::unique_ptr<files::TreeFile> file;
  if (const auto status = tree.open(relativePath, file); !status.ok()) refuseOpen(status, relativePath);
  return WorkTreeFile(std::move(file));
}

FileSnapshot WorkTreeFile::read() const {
  FileSnapshot snapshot;
  const auto status = file_->read(snapshot);
  if (status.problem == FileProblem::NotRegular) {
    throw review::badRequest("The path is not a regular file: " + relativePath());
  }
  if (!status.ok()) {
    throw review::badRequest("The file cannot be read: " + relativePath() +
                             (status.error ? withReason(status) : std::string()));
  }
  return snapshot;
}

bool WorkTreeFile::replace(std::string_view bytes, mode_t permissions, std::string& failure) {
  const auto status = file_->replace(bytes, permissions);
  if (status.ok()) return true;
  failure = std::string(status.step) + ": " + status.errorText();
  return false;
}

}  // namespace kestrelwood::apply
