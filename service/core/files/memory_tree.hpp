#pragma once
// A FileTree held in memory, for testing the layers above without a disk:
// folders, regular files, links (never followed, as on disk) and special
// files, and a switch that makes writes fail as a full disk does.
#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/core/files/file_tree.hpp"

namespace kestrelwood::files {

class MemoryTree final : public FileTree {
 public:
  /// One entry of the tree. Public so that a held file keeps its folder
  /// alive as a descriptor would; not used outside the fake.
  struct Node;

  MemoryTree();

  FileStatus open(std::string_view relative, std::unique_ptr<TreeFile>& file) const override;
  FileStatus create(std::string_view relative, std::string_view bytes) override;

  // ---- setting up (folders on the way are made) ----
  void addFile(const std::string& relative, const std::string& bytes, mode_t permissions = 0644);
  void addLink(const std::string& relative, const std::string& target);
  /// A FIFO, a socket or a device: there, but not a regular file.
  void addSpecial(const std::string& relative);
  /// Removes whatever is at `relative` (a folder with all it holds).
  void remove(const std::string& relative);
  /// Every later write fails with `error` (ENOSPC: a full disk), leaving
  /// what was there; 0 turns this off.
  void failWrites(int error);

  // ---- looking ----
  /// The bytes of the regular file at `relative`; nullopt when there is none.
  std::optional<std::string> contents(const std::string& relative) const;
  std::optional<mode_t> permissions(const std::string& relative) const;
  /// The names in the folder `relative` ("" for the top), sorted.
  std::vector<std::string> names(const std::string& relative) const;

 private:
  std::shared_ptr<Node> top_;
  std::shared_ptr<int> failure_;  // errno every write fails with, 0 for none; shared with held files
};

}  // namespace kestrelwood::files
