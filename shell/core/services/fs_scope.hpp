#pragma once
// The paths the Fs module may touch: the configured patterns plus every path
// a picker returned or the user dropped on the window. Only grows. Guarded by
// one mutex; any thread.
//
// Paths are judged in canonical form: absolute, no ".." component, no NUL;
// "." and repeated "/" are removed; symbolic links of the existing part are
// resolved, so a link inside the scope that points out of it is denied.
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelwood {

class FsScopeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FsScope {
 public:
  /// `patterns` are globs over absolute paths: "**" any number of components,
  /// "*" any part of one component, "?" one character. A wildcard never
  /// matches a component that begins with a dot, so "**" matches every path
  /// none of whose components begins with one. Throws FsScopeError for an
  /// empty pattern or one holding "..".
  explicit FsScope(const std::vector<std::string>& patterns);

  /// True when `path` may be used.
  bool isAllowed(std::string_view path) const;

  /// Opens `path` to the Fs module: a folder with everything below it when
  /// `recursive`, else with its direct entries; a file by itself. Throws
  /// FsScopeError when the path is not absolute, holds ".." or NUL, or its
  /// links cannot be resolved.
  void allow(std::string_view path, bool recursive);

  /// A file or folder dropped on the window: a folder with its direct
  /// entries only. False when it could not be added.
  bool allowDropped(std::string_view path) noexcept;

 private:
  enum class GrantKind { Exact, DirectEntries, Recursive };
  struct Grant {
    std::string path;  // canonical
    GrantKind kind;
  };

  bool matchesPattern(const std::vector<std::string>& components) const;
  bool coveredByGrant(const std::string& canonical) const;

  std::vector<std::vector<std::string>> patterns_;
  mutable std::mutex mutex_;
  std::vector<Grant> grants_;
};

}  // namespace kestrelwood
