// Hostile paths through the Fs module, with the real scope ("**") and real
// files: "..", "//", NUL, dot components at any depth, percent forms taken
// literally, links out of the scope, an intermediate linked folder, a
// dangling link as a write target and a recursive removal over dot entries.
// Every one is denied, and nothing in the folder changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "tests/shell/bridge_fixture.hpp"
#include "tests/shell/temp_dir.hpp"

namespace kestrelwood {
namespace {

using nlohmann::json;
using testing::BridgeFixture;
using testing::TempDir;
namespace fs = std::filesystem;

/// Every entry below `root` with what it holds: a file's bytes, a link's
/// target, or "<dir>".
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
    const std::string name = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      out[name] = "<link " + fs::read_symlink(it->path()).string() + ">";
    } else if (it->is_directory()) {
      out[name] = "<dir>";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      out[name] = std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
  }
  return out;
}

class HostilePaths : public BridgeFixture {
 protected:
  HostilePaths() {
    tmp.file("proj/a.txt", "A");
    tmp.file("proj/.env", "TOKEN=1");
    tmp.file("proj/.git/config", "[core]");
    tmp.file("proj/sub/b.txt", "B");
    tmp.file(".outside/key", "K");
    fs::create_directory_symlink(tmp / ".outside", tmp / "proj/door");
    fs::create_symlink(tmp / ".outside/key", tmp / "proj/key-link");
    fs::create_symlink(tmp / ".outside/planted", tmp / "proj/dangling");
    fs::create_directory_symlink(tmp / "proj/sub", tmp / "proj/inside");
  }

  std::string run(json message) { return answerTo(serviceRequest("Fs", std::move(message))); }
  std::string p(const std::string& relative) const { return tmp / relative; }

  TempDir tmp;
  const std::string outside = "The path is outside the file-system scope.";
};

TEST_F(HostilePaths, AreDeniedAndNothingChanges) {
  const auto before = snapshot(tmp.path());
  const std::string nul = p("proj/a.txt") + std::string("\0/../.env", 9);
  const std::vector<json> cases = {
      // "..", even when it would stay inside
      {{"cmd", "readTextFile"}, {"path", p("proj/sub/../.env")}},
      {{"cmd", "readTextFile"}, {"path", p("proj/sub/../a.txt")}},
      {{"cmd", "writeTextFile"}, {"path", p("proj/../.outside/key")}, {"contents", "x"}},
      // "//" and "." do not hide a dot component
      {{"cmd", "readTextFile"}, {"path", tmp.path().string() + "//.outside//key"}},
      {{"cmd", "readTextFile"}, {"path", p("proj/./.env")}},
      // NUL bytes
      {{"cmd", "readTextFile"}, {"path", nul}},
      {{"cmd", "writeTextFile"}, {"path", nul}, {"contents", "x"}},
      {{"cmd", "exists"}, {"path", p("proj/a.txt") + std::string("\0", 1)}},
      // dot components at any depth
      {{"cmd", "readTextFile"}, {"path", p("proj/.env")}},
      {{"cmd", "readFile"}, {"path", p("proj/.git/config")}},
      {{"cmd", "writeTextFile"}, {"path", p("proj/.git/hooks/pre-commit")}, {"contents", "x"}},
      {{"cmd", "createDir"}, {"path", p("proj/a/b/.c/d")}, {"recursive", true}},
      {{"cmd", "readDir"}, {"path", p("proj/.git")}},
      {{"cmd", "exists"}, {"path", p("proj/.env")}},
      {{"cmd", "removeFile"}, {"path", p("proj/.env")}},
      {{"cmd", "removeDir"}, {"path", p("proj/.git")}, {"recursive", true}},
      {{"cmd", "copyFile"}, {"source", p("proj/.env")}, {"destination", p("proj/env.txt")}},
      {{"cmd", "rename"}, {"oldPath", p("proj/a.txt")}, {"newPath", p("proj/.bashrc")}},
      // a link inside the scope that leads out of it
      {{"cmd", "readTextFile"}, {"path", p("proj/key-link")}},
      {{"cmd", "writeTextFile"}, {"path", p("proj/key-link")}, {"contents", "x"}},
      {{"cmd", "copyFile"}, {"source", p("proj/key-link")}, {"destination", p("proj/stolen.txt")}},
      {{"cmd", "copyFile"}, {"source", p("proj/a.txt")}, {"destination", p("proj/key-link")}},
      {{"cmd", "rename"}, {"oldPath", p("proj/key-link")}, {"newPath", p("proj/b.txt")}},
      // an intermediate linked folder
      {{"cmd", "readTextFile"}, {"path", p("proj/door/key")}},
      {{"cmd", "readDir"}, {"path", p("proj/door")}},
      {{"cmd", "writeTextFile"}, {"path", p("proj/door/planted")}, {"contents", "x"}},
      {{"cmd", "createDir"}, {"path", p("proj/door/new")}},
      {{"cmd", "copyFile"}, {"source", p("proj/a.txt")}, {"destination", p("proj/door/copied")}},
      {{"cmd", "rename"}, {"oldPath", p("proj/a.txt")}, {"newPath", p("proj/door/moved")}},
      {{"cmd", "removeDir"}, {"path", p("proj/door")}, {"recursive", true}},
      // a dangling link as a write target: the write would create its target
      {{"cmd", "writeTextFile"}, {"path", p("proj/dangling")}, {"contents", "x"}},
      {{"cmd", "writeFile"}, {"path", p("proj/dangling")}, {"contents", {1, 2}}},
      {{"cmd", "copyFile"}, {"source", p("proj/a.txt")}, {"destination", p("proj/dangling")}},
      // a recursive removal of an allowed folder that holds dot entries
      {{"cmd", "removeDir"}, {"path", p("proj")}, {"recursive", true}},
      {{"cmd", "removeDir"}, {"path", tmp.path().string()}, {"recursive", true}},
  };
  for (const auto& message : cases) {
    SCOPED_TRACE(message.dump());
    EXPECT_EQ(run(message), failure(outside));
  }
  EXPECT_EQ(snapshot(tmp.path()), before);
}

TEST_F(HostilePaths, PercentFormsAreNamesNeverDecoded) {
  const auto before = snapshot(tmp.path());
  // Nothing named so exists: the read fails without reaching ".env" or "..".
  for (const char* name : {"proj/%2eenv", "proj/%2e%2e%2f.env", "proj/sub/%2e%2e/a.txt", "proj/%2E%2E/.outside/key"}) {
    SCOPED_TRACE(name);
    const std::string answer = run({{"cmd", "readTextFile"}, {"path", p(name)}});
    EXPECT_TRUE(answer == failure("The file could not be read.") || answer == failure(outside)) << answer;
  }
  EXPECT_EQ(snapshot(tmp.path()), before);

  // A folder literally named "%2e%2e" is an ordinary folder.
  EXPECT_EQ(run({{"cmd", "createDir"}, {"path", p("proj/%2e%2e")}}), success(nullptr));
  EXPECT_EQ(run({{"cmd", "writeTextFile"}, {"path", p("proj/%2e%2e/x.txt")}, {"contents", "in"}}), success(nullptr));
  EXPECT_TRUE(fs::is_regular_file(tmp.path() / "proj" / "%2e%2e" / "x.txt"));
  EXPECT_FALSE(fs::exists(tmp.path() / "x.txt"));
  EXPECT_FALSE(fs::exists(tmp.path() / "proj/x.txt"));
}

TEST_F(HostilePaths, WhatStaysInsideStillWorks) {
  // A link that stays inside, and a path with "//" and "." that stays inside.
  EXPECT_EQ(run({{"cmd", "readTextFile"}, {"path", p("proj/inside/b.txt")}}), success("B"));
  EXPECT_EQ(run({{"cmd", "readTextFile"}, {"path", tmp.path().string() + "//proj/./sub//b.txt"}}), success("B"));
  // Listing leaves out dot entries and links that lead out of the scope.
  const json listing = json::array({
      {{"name", "a.txt"}, {"path", p("proj/a.txt")}, {"isDirectory", false}, {"isFile", true}, {"isSymlink", false}},
      {{"name", "inside"}, {"path", p("proj/inside")}, {"isDirectory", true}, {"isFile", false}, {"isSymlink", true}},
      {{"name", "sub"}, {"path", p("proj/sub")}, {"isDirectory", true}, {"isFile", false}, {"isSymlink", false}},
  });
  EXPECT_EQ(run({{"cmd", "readDir"}, {"path", p("proj")}}), success(listing));
}

TEST_F(HostilePaths, RecursiveRemovalNeedsEveryEntryInsideTheScope) {
  tmp.file("clean/x/y.txt", "y");
  EXPECT_EQ(run({{"cmd", "removeDir"}, {"path", p("clean")}, {"recursive", true}}), success(nullptr));
  EXPECT_FALSE(fs::exists(tmp.path() / "clean"));

  // A folder the user picked recursively opens its dot entries too.
  fs::remove(tmp.path() / "proj/door");
  fs::remove(tmp.path() / "proj/key-link");
  fs::remove(tmp.path() / "proj/dangling");
  EXPECT_EQ(run({{"cmd", "removeDir"}, {"path", p("proj")}, {"recursive", true}}), failure(outside));
  EXPECT_TRUE(fs::exists(tmp.path() / "proj/.git/config"));
  scope.allow(p("proj"), /*recursive=*/true);
  EXPECT_EQ(run({{"cmd", "removeDir"}, {"path", p("proj")}, {"recursive", true}}), success(nullptr));
  EXPECT_FALSE(fs::exists(tmp.path() / "proj"));
  EXPECT_EQ(snapshot(tmp.path()), (std::map<std::string, std::string>{{".outside", "<dir>"}, {".outside/key", "K"}}));
}

}  // namespace
}  // namespace kestrelwood
