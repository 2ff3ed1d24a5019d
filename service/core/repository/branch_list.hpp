#pragma once
// The branches a review can compare: local ones, then remote-tracking ones.
#include <string>
#include <vector>

namespace kestrelwood::repository {

struct BranchInfo {
  std::string name;        // "main", "feature/x", "origin/main"
  bool isCurrent = false;  // the checked-out local branch
};

/// Local branches sorted by name, then remote-tracking branches sorted by
/// name; symbolic refs (origin/HEAD) are left out. Empty for a repository
/// without commits. Throws ReviewError(BadRequest) as validateRepository does.
std::vector<BranchInfo> listBranches(const std::string& folder);

}  // namespace kestrelwood::repository
