#pragma once
// Paths named in a summary sentence: a long list would drown the summary.
#include <cstddef>
#include <string>
#include <vector>

namespace kestrelwood::review {

/// The first `shown` paths joined by ", ", then " and N more" for the rest.
inline std::string listOfPaths(const std::vector<std::string>& paths, std::size_t shown) {
  std::string text;
  for (std::size_t i = 0; i < paths.size() && i < shown; ++i) text += (i == 0 ? "" : ", ") + paths[i];
  if (paths.size() > shown) text += " and " + std::to_string(paths.size() - shown) + " more";
  return text;
}

}  // namespace kestrelwood::review
