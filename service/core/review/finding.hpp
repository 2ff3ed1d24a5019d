#pragma once
// What a reviewer reports: one finding per problem, on a changed line of a
// reviewed file, with an optional mechanical fix that an apply can make.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelwood::review {

enum class Severity { High, Medium, Low };

/// "high", "medium" or "low": the words the page colours.
std::string_view severityWord(Severity severity);

/// Replaces `originalLines` (the reviewed version's lines from `startLine`,
/// 1-based, texts without line endings) by `replacementLines`.
struct Fix {
  int startLine = 0;
  std::vector<std::string> originalLines;
  std::vector<std::string> replacementLines;
};

struct Finding {
  std::string ruleId;    // e.g. "AWS-0107", "no-changed-when", "secret-aws-access-key"
  Severity severity = Severity::Medium;
  std::string category;  // e.g. "security", "reliability", "maintainability"
  std::string file;      // relative to the top of the working tree, as in the change set
  int line = 0;          // the first changed line it concerns (new-file numbering)
  // The block or task the finding belongs to (a Terraform resource, an
  // Ansible task), for suppressions written anywhere in it or above it;
  // 0 when the finding concerns its line alone.
  int scopeFirstLine = 0;
  int scopeLastLine = 0;
  std::string title;
  std::string explanation;
  std::string recommendation;
  std::vector<std::string> suggestedLines;  // shown as a fenced block; empty: no block
  std::string codeLanguage;                 // the fence's language tag ("hcl", "yaml", ...)
  std::optional<Fix> fix;
};

}  // namespace kestrelwood::review
