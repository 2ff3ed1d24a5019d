// The file-system scope on paths built from the input, against a real tree
// in a temporary folder that holds dot folders, links out of the scope, an
// intermediate linked folder, a dangling link, a link loop and a folder
// literally named "%2e%2e". Paths are judged, never opened. Properties:
// - with the "**" pattern, an allowed path is absolute, has no NUL, no ".."
//   and no component beginning with a dot, and where it really leads (links
//   resolved) has no dot component either;
// - with a narrower pattern and one grant, an allowed path really leads into
//   the pattern's folder or to the granted folder or one of its entries;
// - allow() succeeds or throws FsScopeError, and a path it opened is allowed;
// - nothing else is thrown.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/services/fs_scope.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace kestrelwood;
namespace fs = std::filesystem;

namespace {

struct Tree {
  Tree() {
    root = fs::temp_directory_path() / ("kw_fuzz_scope_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "proj/sub/deeper");
    fs::create_directories(root / "proj/.git");
    fs::create_directories(root / ".secret");
    fs::create_directories(root / ".grant/inner");
    fs::create_directories(root / "%2e%2e");
    for (const char* file : {"proj/a.txt", "proj/.env", "proj/.git/config", "proj/sub/b.txt", ".secret/key",
                             ".grant/x", ".grant/inner/y", "%2e%2e/z"})
      std::ofstream(root / file) << "x";
    root = fs::canonical(root);
    fs::create_directory_symlink("../.secret", root / "proj/door");          // relative, out of the scope
    fs::create_directory_symlink(root / ".secret", root / "proj/abs-door");  // absolute, out of the scope
    fs::create_symlink(root / ".secret/not-yet", root / "proj/dangling");
    fs::create_directory_symlink("sub", root / "proj/inside");  // stays inside
    fs::create_symlink("loop", root / "proj/loop");
    fs::create_directory_symlink("..", root / "proj/up");
    fs::create_symlink(root / "proj/.env", root / "proj/env-link");
  }
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root;
};

bool hasDotComponent(const fs::path& path) {
  for (const auto& part : path)
    if (part.native().starts_with(".")) return true;
  return false;
}

/// Where `path` really leads: links of its existing part resolved, the rest
/// kept as written. nullopt when that cannot be worked out.
std::optional<fs::path> reallyLeadsTo(const std::string& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec) return std::nullopt;
  return resolved;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Tree tree;
  if (size == 0) return 0;
  const std::string root = tree.root.string();
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string path;
  switch (data[0] % 3) {
    case 0: path = root + "/" + std::string(rest); break;
    case 1: path = root + "/proj/" + std::string(rest); break;
    default: path = std::string(rest);  // as given: relative, or anywhere
  }

  static const FsScope everything({"**"});
  if (everything.isAllowed(path)) {
    FUZZ_CHECK(path.starts_with("/"), "only absolute paths");
    FUZZ_CHECK(path.find('\0') == std::string::npos, "no NUL");
    std::string_view walk(path);
    while (!walk.empty()) {
      const auto slash = walk.find('/');
      const std::string_view part = walk.substr(0, slash);
      FUZZ_CHECK(part != "..", "no \"..\" component");
      FUZZ_CHECK(part.empty() || part == "." || part.front() != '.', "no dot component");
      if (slash == std::string_view::npos) break;
      walk.remove_prefix(slash + 1);
    }
    if (const auto real = reallyLeadsTo(path))
      FUZZ_CHECK(!hasDotComponent(real->relative_path()), "no dot component where the path really leads");
  }

  static const auto narrow = [&] {
    auto scope = std::make_unique<FsScope>(std::vector<std::string>{root + "/proj/**"});
    scope->allow(root + "/.grant", /*recursive=*/false);
    return scope;
  }();
  if (narrow->isAllowed(path)) {
    if (const auto real = reallyLeadsTo(path)) {
      const std::string project = root + "/proj";
      const std::string grant = root + "/.grant";
      std::string leads = real->string();
      if (leads.size() > 1 && leads.ends_with('/')) leads.pop_back();
      const bool underProject =
          leads == project || (leads.starts_with(project + "/") &&
                               !hasDotComponent(fs::path(leads.substr(project.size() + 1))));
      const bool inGrantedFolder = leads == grant || fs::path(leads).parent_path() == fs::path(grant);
      FUZZ_CHECK(underProject || inGrantedFolder, "the path really leads into the scope");
    } else {
      // For example a component longer than a name may be: the scope judges
      // it as written, and the system cannot open it either.
      FUZZ_CHECK(::access(path.c_str(), F_OK) != 0, "a path that cannot be resolved cannot be used");
    }
  }

  FsScope growing({root + "/proj/*.txt"});
  try {
    growing.allow(path, (data[0] & 0x80) != 0);
    FUZZ_CHECK(growing.isAllowed(path), "a path opened by allow() is allowed");
  } catch (const FsScopeError&) {
  }
  return 0;
}
