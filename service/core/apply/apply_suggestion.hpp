#pragma once
// Applies a remembered fix to the working tree: the file must be a regular
// text file inside the tree, the lines the fix replaces are found again by
// their content near the reviewed line (compare-and-swap, never trusting
// the line number alone), and the file is replaced atomically, keeping its
// line endings, its final newline (or its absence) and its permissions.
#include <string>

#include "service/core/apply/fix_registry.hpp"
#include "service/core/files/file_tree.hpp"

namespace kestrelwood::apply {

struct ApplyRequest {
  std::string repoPath;    // any folder inside the working tree
  std::string filePath;    // relative to the top of the working tree
  int lineNumber = 0;      // the suggestion's line
  std::string suggestion;  // the suggestion's exact message
};

/// `message` is a sentence for the user, whether or not the apply succeeded.
struct ApplyOutcome {
  bool success = false;
  std::string message;
};

/// Never throws for bad input: every refusal is an outcome with `success`
/// false. Applies run one at a time, so two applies to one file never
/// read the same old contents.
ApplyOutcome applySuggestion(const ApplyRequest& request, const FixRegistry& fixes);

/// Applies `fix` to `filePath` inside `tree` (the working tree, or a tree in
/// memory in tests); refuses as applySuggestion does.
ApplyOutcome applyFixIn(const files::FileTree& tree, const std::string& filePath, const review::Fix& fix);

}  // namespace kestrelwood::apply
