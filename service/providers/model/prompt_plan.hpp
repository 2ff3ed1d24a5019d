#pragma once
// What a model is shown: each reviewed file as a block headed by its path,
// its hunks with the new file's line number on every added and context
// line (removed lines marked and unnumbered), secrets masked; the blocks
// packed into as few prompts as the budget allows, and the files that did
// not fit listed.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "service/core/repository/change_set.hpp"
#include "service/core/review/provider.hpp"
#include "service/core/rules/masking.hpp"

namespace kestrelwood::providers {

/// A rough token count for budgeting: about four bytes per token, never
/// less than one per line.
std::size_t estimateTokens(std::string_view text);

struct PromptBudget {
  std::size_t tokensPerCall = 24000;  // estimated tokens of change text per prompt
  int maxCalls = 4;
};

struct PromptBatch {
  std::string content;             // the file blocks of this call
  std::vector<std::string> files;  // their paths, in order
};

struct PromptPlan {
  std::vector<PromptBatch> batches;      // at most maxCalls, none empty
  std::vector<std::string> notReviewed;  // paths that did not fit, ordered by path
  std::vector<std::string> partlyReviewed;  // paths cut short: a single file larger than one call
};

/// The file block of one change: "### File: <path>" (with the old path on a
/// rename and "(deleted)" on a deletion), then per hunk an "@@" header and
/// its lines as "<number> + text", "<number>   text" or "     - text".
/// Every secret the offline rules recognise, and every other occurrence of
/// a value in `secrets` (rules::secretsInChange of the whole change), is masked.
std::string renderFileBlock(const repository::FileChange& file, const rules::KnownSecrets& secrets);

/// The plan for `changes`: the files largest first into the first prompt
/// with room (first fit), a prompt at most tokensPerCall; a file larger than
/// a whole prompt is cut at a hunk boundary and marked partly reviewed.
/// Each batch lists its files in path order.
PromptPlan planPrompts(const repository::ChangeSet& changes, PromptBudget budget);

/// The instructions for `templates`: what to look for (Terraform, Ansible
/// or general code), and the answer as one JSON document of the shape
/// {"summary": "...", "findings": [{"file", "start_line", "end_line",
/// "severity", "category", "title", "explanation", "existing_lines",
/// "improved_lines"}]}.
std::string reviewInstructions(review::ProjectTemplates templates);

/// `instructions` followed by the repository's `guidelines` under the
/// heading "Repository review guidelines", which says they refine what to
/// look for but not the answer's shape; `instructions` alone when there
/// are none.
std::string withRepositoryGuidelines(std::string instructions, std::string_view guidelines);

}  // namespace kestrelwood::providers
