#pragma once
// A private scratch folder: made fresh (mode 0700) under $TMPDIR when that
// is an absolute path, else /tmp, and removed with everything in it (links
// removed, never followed). The linters' copy and the command-line tools'
// empty working folder are made here.
#include <memory>
#include <string>
#include <string_view>

#include "service/core/files/file_tree.hpp"

namespace kestrelwood::files {

/// Where scratch folders are made: $TMPDIR when it is an absolute path, else /tmp.
std::string scratchRoot();

class ScratchFolder {
 public:
  /// Makes "<root>/<prefix>-XXXXXX". Throws std::system_error (errno, "make
  /// a scratch folder in <root>") when it cannot.
  explicit ScratchFolder(std::string_view prefix);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  /// The folder as a tree: what is written into it goes through the no-follow walk.
  FileTree& tree() { return *tree_; }

 private:
  std::string path_;
  std::unique_ptr<FileTree> tree_;
};

}  // namespace kestrelwood::files
