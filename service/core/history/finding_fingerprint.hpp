#pragma once
// A finding's fingerprint: what makes it "the same finding" from one review
// of a branch to the next. It is made of the rule (or the title, for a
// reviewer without rule ids), the file, and the text of the lines the
// finding concerns with its whitespace collapsed, never the line number,
// so lines added above it or a moved block keep it, while an edit of the
// concerned line makes a new one.
#include <string>

#include "service/core/repository/change_set.hpp"
#include "service/core/review/finding.hpp"

namespace kestrelwood::history {

/// 16 hex digits (the first 64 bits of a SHA-256). The concerned lines are
/// the finding's scope (scopeFirstLine..scopeLastLine) when it has one,
/// else its line; their text comes from the change's reviewed version of
/// the file (its whole text, or the hunks' lines where only those were
/// loaded). A finding without a line or file is fingerprinted by its rule
/// and file alone.
std::string fingerprintFinding(const repository::ChangeSet& changes, const review::Finding& finding);

/// `text` with every run of whitespace (line breaks included) made one
/// space, and none at either end.
std::string collapseWhitespace(std::string_view text);

}  // namespace kestrelwood::history
