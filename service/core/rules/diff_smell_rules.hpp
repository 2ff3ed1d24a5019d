#pragma once
// Rules on added lines that hold in every template: merge-conflict markers,
// debug output, TODO-style notes, disabled or focused tests, and very large
// added files.
#include <vector>

#include "service/core/review/finding.hpp"
#include "service/core/rules/reviewed_file.hpp"

namespace kestrelwood::rules {

/// An added file with more added lines than this gets a finding.
inline constexpr std::size_t kLargeAddedFileLines = 1000;

void checkDiffSmells(const ReviewedFile& file, std::vector<review::Finding>& findings);

}  // namespace kestrelwood::rules
