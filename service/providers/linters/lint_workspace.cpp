#include "service/providers/linters/lint_workspace.hpp"

#include "service/core/files/tree_path.hpp"

namespace kestrelwood::providers {

bool isContainedRelativePath(std::string_view relative) {
  // The file-system unit's spelling check, less its refusal of .git (a
  // change never holds a file there, so nothing written differs).
  const auto status = files::checkTreePath(relative);
  return status.ok() || status.problem == files::FileProblem::GitFolder;
}

LintWorkspace::LintWorkspace() : folder_("kestrelwood-lint") {}

bool LintWorkspace::write(std::string_view relative, std::string_view text) {
  return folder_.tree().create(relative, text).ok();
}

}  // namespace kestrelwood::providers
