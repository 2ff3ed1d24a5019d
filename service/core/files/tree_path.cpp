#include "service/core/files/tree_path.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kestrelwood::files {

std::string FileStatus::errorText() const { return error == 0 ? std::string() : std::strerror(error); }

std::vector<std::string> treePathParts(std::string_view relative) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto slash = relative.find('/', start);
    parts.emplace_back(relative.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

bool isGitFolderName(std::string_view part) {
  static constexpr std::string_view git = ".git";
  return part.size() == git.size() && std::equal(part.begin(), part.end(), git.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

FileStatus checkTreePath(std::string_view relative) {
  if (relative.empty()) return refusal(FileProblem::EmptyPath);
  if (relative.find('\0') != std::string_view::npos) return refusal(FileProblem::NulByte);
  if (relative.front() == '/') return refusal(FileProblem::AbsolutePath);
  for (const auto& part : treePathParts(relative)) {
    if (part == "..") return refusal(FileProblem::ParentStep, part);
    if (part.empty() || part == ".") return refusal(FileProblem::EmptyPart, part);
    if (isGitFolderName(part)) return refusal(FileProblem::GitFolder, part);
  }
  return {};
}

}  // namespace kestrelwood::files
