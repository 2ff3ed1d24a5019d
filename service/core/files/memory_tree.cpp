#include "service/core/files/memory_tree.hpp"

#include <cerrno>
#include <stdexcept>

#include "service/core/files/tree_path.hpp"

namespace kestrelwood::files {

struct MemoryTree::Node {
  enum class Kind { Folder, File, Link, Special } kind = Kind::Folder;
  std::string bytes;  // a file's contents, a link's target
  mode_t permissions = 0755;
  std::map<std::string, std::shared_ptr<Node>> children;
};

namespace {

using Node = MemoryTree::Node;

FileStatus failedWrite(int error) { return systemError("write", error); }

/// Walks to the folder holding the last component, as the disk walk does.
FileStatus walkToFolder(std::shared_ptr<Node> folder, const std::vector<std::string>& parts,
                        std::shared_ptr<Node>& out, bool makeFolders) {
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    auto found = folder->children.find(parts[i]);
    if (found == folder->children.end()) {
      if (!makeFolders) return refusal(FileProblem::Missing, {}, ENOENT);
      auto made = std::make_shared<Node>();
      made->permissions = 0700;
      found = folder->children.emplace(parts[i], std::move(made)).first;
    }
    const auto& next = found->second;
    if (next->kind == Node::Kind::Link) return refusal(FileProblem::Link, parts[i]);
    if (next->kind != Node::Kind::Folder) return refusal(FileProblem::NotAFolder, parts[i]);
    folder = next;
  }
  out = std::move(folder);
  return {};
}

class MemoryFile final : public TreeFile {
 public:
  MemoryFile(std::shared_ptr<Node> folder, std::string name, std::string relative, std::shared_ptr<int> failure)
      : TreeFile(std::move(relative)), folder_(std::move(folder)), name_(std::move(name)), failure_(std::move(failure)) {}

  FileStatus read(FileSnapshot& out, std::uint64_t maxBytes) const override {
    const auto found = folder_->children.find(name_);
    if (found == folder_->children.end()) return refusal(FileProblem::Missing, {}, ENOENT);
    const Node& node = *found->second;
    if (node.kind == Node::Kind::Link) return refusal(FileProblem::Link, name_, ELOOP);
    if (node.kind != Node::Kind::File) return refusal(FileProblem::NotRegular, name_);
    if (node.bytes.size() > maxBytes) return refusal(FileProblem::TooLarge);
    out.bytes = node.bytes;
    out.permissions = node.permissions;
    return {};
  }

  FileStatus replace(std::string_view bytes, mode_t permissions) override {
    // The temporary file is never seen: a failed write leaves the old entry as it was.
    if (*failure_ != 0) return failedWrite(*failure_);
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::File;
    node->bytes = bytes;
    node->permissions = permissions;
    folder_->children[name_] = std::move(node);  // a link there is replaced, as a rename does
    return {};
  }

 private:
  std::shared_ptr<Node> folder_;
  std::string name_;
  std::shared_ptr<int> failure_;
};

const Node* find(const std::shared_ptr<Node>& top, const std::string& relative) {
  const Node* node = top.get();
  if (relative.empty()) return node;
  for (const auto& part : treePathParts(relative)) {
    if (node->kind != Node::Kind::Folder) return nullptr;
    const auto found = node->children.find(part);
    if (found == node->children.end()) return nullptr;
    node = found->second.get();
  }
  return node;
}

}  // namespace

MemoryTree::MemoryTree()
    : top_(std::make_shared<Node>()), failure_(std::make_shared<int>(0)) {}

FileStatus MemoryTree::open(std::string_view relative, std::unique_ptr<TreeFile>& file) const {
  if (auto spelling = checkTreePath(relative); !spelling.ok()) return spelling;
  const auto parts = treePathParts(relative);
  std::shared_ptr<Node> folder;
  if (auto walked = walkToFolder(top_, parts, folder, false); !walked.ok()) return walked;
  const auto found = folder->children.find(parts.back());
  if (found == folder->children.end()) return refusal(FileProblem::Missing, {}, ENOENT);
  if (found->second->kind == Node::Kind::Link) return refusal(FileProblem::Link, parts.back());
  if (found->second->kind != Node::Kind::File) return refusal(FileProblem::NotRegular, parts.back());
  file = std::make_unique<MemoryFile>(folder, parts.back(), std::string(relative), failure_);
  return {};
}

FileStatus MemoryTree::create(std::string_view relative, std::string_view bytes) {
  if (auto spelling = checkTreePath(relative); !spelling.ok()) return spelling;
  const auto parts = treePathParts(relative);
  std::shared_ptr<Node> folder;
  if (auto walked = walkToFolder(top_, parts, folder, true); !walked.ok()) return walked;
  if (folder->children.contains(parts.back())) return refusal(FileProblem::Exists, {}, EEXIST);
  if (*failure_ != 0) return failedWrite(*failure_);
  addFile(std::string(relative), std::string(bytes), 0600);
  return {};
}

void MemoryTree::addFile(const std::string& relative, const std::string& bytes, mode_t permissions) {
  const auto parts = treePathParts(relative);
  std::shared_ptr<Node> folder;
  if (!walkToFolder(top_, parts, folder, true).ok()) throw std::logic_error("no folder for " + relative);
  auto node = std::make_shared<Node>();
  node->kind = Node::Kind::File;
  node->bytes = bytes;
  node->permissions = permissions;
  folder->children[parts.back()] = std::move(node);
}

void MemoryTree::addLink(const std::string& relative, const std::string& target) {
  addFile(relative, target);
  std::shared_ptr<Node> folder;
  const auto parts = treePathParts(relative);
  walkToFolder(top_, parts, folder, false);
  folder->children[parts.back()]->kind = Node::Kind::Link;
}

void MemoryTree::addSpecial(const std::string& relative) {
  addFile(relative, "");
  std::shared_ptr<Node> folder;
  const auto parts = treePathParts(relative);
  walkToFolder(top_, parts, folder, false);
  folder->children[parts.back()]->kind = Node::Kind::Special;
}

void MemoryTree::remove(const std::string& relative) {
  const auto parts = treePathParts(relative);
  std::shared_ptr<Node> folder;
  if (walkToFolder(top_, parts, folder, false).ok()) folder->children.erase(parts.back());
}

void MemoryTree::failWrites(int error) { *failure_ = error; }

std::optional<std::string> MemoryTree::contents(const std::string& relative) const {
  const Node* node = find(top_, relative);
  if (!node || node->kind != Node::Kind::File) return std::nullopt;
  return node->bytes;
}

std::optional<mode_t> MemoryTree::permissions(const std::string& relative) const {
  const Node* node = find(top_, relative);
  if (!node || node->kind != Node::Kind::File) return std::nullopt;
  return node->permissions;
}

std::vector<std::string> MemoryTree::names(const std::string& relative) const {
  std::vector<std::string> out;
  if (const Node* node = find(top_, relative))
    for (const auto& [name, child] : node->children) out.push_back(name);
  return out;
}

}  // namespace kestrelwood::files
