/*
 * Decides which absolute paths may be used, from globs given at construction and from grants added
 * while running. Asking and granting both split the path into components, turn away unacceptable
 * ones and resolve links, so a grant and a later question compare in the same canonical form. A
 * grant is enough by itself; without one the patterns decide.
 */
#include "shell/core/services/fs_scope.hpp"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <optional>

namespace kestrelwood {

namespace {

std::vector<std::string> splitComponents(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const std::string_view part =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // For example "/a//./b/" gives the two parts "a" and "b". No part is ever empty, which the
    // matching below relies on.
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

std::string joinComponents(const std::vector<std::string>& parts, size_t count) {
  if (count == 0) return "/";
  std::string out;
  for (size_t i = 0; i < count; ++i) out += "/" + parts[i];
  return out;
}

/// The lexical components of an acceptable absolute path; nullopt for a
/// relative path, a NUL byte or a ".." component.
std::optional<std::vector<std::string>> lexicalComponents(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) return std::nullopt;
  auto parts = splitComponents(path);
  for (const auto& part : parts)
    if (part == "..") return std::nullopt;
  return parts;
}

std::optional<std::string> realPath(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

/// The path with every link of its existing part resolved and the rest
/// appended. nullopt when an existing part cannot be resolved (for example a
/// dangling link, which a write would follow anywhere).
std::optional<std::string> canonicalPath(const std::vector<std::string>& parts) {
  // lstat does not follow the last link, so a dangling link counts as existing and then fails in
  // realPath, instead of passing for a name that is still free. Example: with "/a/link" pointing
  // to "/b" and no "new" in it, "/a/link/new" stops at 2 existing parts and becomes "/b/new".
  size_t existing = 0;
  struct stat info;
  while (existing < parts.size() && lstat(joinComponents(parts, existing + 1).c_str(), &info) == 0) ++existing;
  auto resolved = realPath(joinComponents(parts, existing));
  if (!resolved) return std::nullopt;
  // The root becomes an empty string, so that appending gives "/x" and not "//x".
  std::string out = *resolved == "/" ? std::string() : *resolved;
  for (size_t i = existing; i < parts.size(); ++i) out += "/" + parts[i];
  return out.empty() ? std::string("/") : out;
}

// Glob match of one component: "*" any run, "?" one character. A wildcard
// at the start never matches a leading dot.
bool matchComponent(std::string_view pattern, std::string_view name) {
  if (!name.empty() && name.front() == '.' && (pattern.empty() || pattern.front() != '.')) return false;
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // Remembers the latest star and first lets it take nothing. On a later mismatch the name is
      // retried with the star taking one character more. With "*.txt" and "a.b.txt" the star grows
      // until it holds "a.b", and the rest then matches.
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool matchComponents(const std::vector<std::string>& pattern, size_t pi, const std::vector<std::string>& path,
                     size_t ni) {
  // The pattern and the path must run out together; parts left over on either side mean no match.
  if (pi == pattern.size()) return ni == path.size();
  if (pattern[pi] == "**") {
    // Zero or more components, none of them beginning with a dot.
    for (size_t k = ni;; ++k) {
      if (matchComponents(pattern, pi + 1, path, k)) return true;
      if (k == path.size() || path[k].front() == '.') return false;
    }
  }
  if (ni == path.size() || !matchComponent(pattern[pi], path[ni])) return false;
  return matchComponents(pattern, pi + 1, path, ni + 1);
}

std::string parentOf(const std::string& canonical) {
  const auto slash = canonical.rfind('/');
  // "/a/b" gives "/a", while "/a" and "/" both give "/".
  return slash == 0 ? std::string("/") : canonical.substr(0, slash);
}

}  // namespace

FsScope::FsScope(const std::vector<std::string>& patterns) {
  for (const auto& pattern : patterns) {
    auto parts = splitComponents(pattern);
    if (pattern.empty()) throw FsScopeError("an empty file-system scope pattern");
    for (const auto& part : parts)
      if (part == "..") throw FsScopeError("a file-system scope pattern may not hold \"..\"");
    patterns_.push_back(std::move(parts));
  }
}

bool FsScope::matchesPattern(const std::vector<std::string>& components) const {
  // Read without the mutex, because the patterns are filled in the constructor and not changed
  // afterwards.
  for (const auto& pattern : patterns_)
    if (matchComponents(pattern, 0, components, 0)) return true;
  return false;
}

bool FsScope::coveredByGrant(const std::string& canonical) const {
  std::lock_guard lock(mutex_);
  for (const auto& grant : grants_) {
    if (canonical == grant.path) return true;
    switch (grant.kind) {
      case GrantKind::Exact:
        break;
      case GrantKind::DirectEntries:
        // A grant on "/d" covers "/d/a" but not "/d/a/b".
        if (parentOf(canonical) == grant.path) return true;
        break;
      case GrantKind::Recursive:
        // The added slash keeps a grant on "/data" from covering "/database". The root needs its
        // own test, as its prefix would become "//".
        if (grant.path == "/" || canonical.starts_with(grant.path + "/")) return true;
        break;
    }
  }
  return false;
}

bool FsScope::isAllowed(std::string_view path) const {
  const auto lexical = lexicalComponents(path);
  if (!lexical) return false;
  const auto canonical = canonicalPath(*lexical);
  if (!canonical) return false;
  // A granted path counts by where it really is; a pattern must match both
  // the path as asked and the path it resolves to.
  if (coveredByGrant(*canonical)) return true;
  return matchesPattern(*lexical) && matchesPattern(splitComponents(*canonical));
}

void FsScope::allow(std::string_view path, bool recursive) {
  const auto lexical = lexicalComponents(path);
  if (!lexical) throw FsScopeError("the path is not an absolute path without \"..\"");
  const auto canonical = canonicalPath(*lexical);
  if (!canonical) throw FsScopeError("the path's links cannot be resolved");
  struct stat info;
  // A path that does not exist yet fails stat and gets an Exact grant, whatever `recursive` says.
  const bool directory = stat(canonical->c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  const GrantKind kind = !directory ? GrantKind::Exact : recursive ? GrantKind::Recursive : GrantKind::DirectEntries;
  // Taken only now, so that no disk access happens under the lock. Granting a path twice adds a
  // second entry, and the wider of the two decides.
  std::lock_guard lock(mutex_);
  grants_.push_back({*canonical, kind});
}

bool FsScope::allowDropped(std::string_view path) noexcept {
  try {
    allow(path, /*recursive=*/false);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace kestrelwood
