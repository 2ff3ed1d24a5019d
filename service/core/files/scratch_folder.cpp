#include "service/core/files/scratch_folder.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kestrelwood::files {

std::string scratchRoot() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string root = tmpdir && tmpdir[0] == '/' ? tmpdir : "/tmp";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

ScratchFolder::ScratchFolder(std::string_view prefix) {
  const std::string root = scratchRoot();
  std::string pattern = root + "/" + std::string(prefix) + "-XXXXXX";
  // mkdtemp makes it 0700.
  if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "make a scratch folder in " + root);
  path_ = std::move(pattern);
  FileStatus status;
  tree_ = openDiskTree(path_, status);
  if (!tree_) {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    throw std::system_error(status.error, std::generic_category(), "open the scratch folder " + path_);
  }
}

ScratchFolder::~ScratchFolder() {
  tree_.reset();
  // remove_all removes a link it meets and never follows it.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace kestrelwood::files
