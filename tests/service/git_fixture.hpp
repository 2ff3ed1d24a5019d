#pragma once
// A real git repository in a temporary folder, built with the git command
// (tests only: the service itself never runs git). Commits get a fixed
// author and date, so ids repeat from run to run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/shell/temp_dir.hpp"

extern char** environ;

namespace kestrelwood::testing {

class GitFixture {
 public:
  /// `git init` with `branch` as the unborn branch.
  explicit GitFixture(const std::string& branch = "main") { git({"init", "-q", "-b", branch, "."}); }

  const std::filesystem::path& path() const { return dir_.path(); }
  std::string top() const { return dir_.path().string(); }
  std::string operator/(const std::string& relative) const { return dir_ / relative; }

  /// Runs git in the repository (or in `cwd` below it); throws when it fails.
  /// Answers what git printed on standard output.
  std::string git(std::initializer_list<std::string> args, const std::string& cwd = "") const {
    return run(std::vector<std::string>(args), cwd);
  }
  std::string run(const std::vector<std::string>& args, const std::string& cwd = "") const {
    std::vector<std::string> argv = {KESTRELWOOD_GIT, "-C", cwd.empty() ? top() : cwd,
                                     "-c", "user.name=Test", "-c", "user.email=test@example.com",
                                     "-c", "commit.gpgsign=false", "-c", "core.autocrlf=false"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);

    const auto outFile = dir_.path().parent_path() / (dir_.path().filename().string() + ".gitout");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> env = {"GIT_AUTHOR_DATE=2026-01-01T00:00:00Z", "GIT_COMMITTER_DATE=2026-01-01T00:00:00Z",
                                    "GIT_CONFIG_GLOBAL=/dev/null", "GIT_CONFIG_NOSYSTEM=1",
                                    "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start git");
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(outFile, std::ios::binary);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(outFile);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::string joined;
      for (const auto& a : args) joined += " " + a;
      throw std::runtime_error("git" + joined + " failed");
    }
    return out;
  }

  /// Writes `relative` (creating folders) with exactly `contents`.
  std::string write(const std::string& relative, const std::string& contents) const {
    return dir_.file(relative, contents);
  }
  std::string read(const std::string& relative) const {
    std::ifstream in(dir_.path() / relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  /// Stages everything and commits; answers the new commit's id.
  std::string commitAll(const std::string& message = "change") const {
    git({"add", "-A"});
    git({"commit", "-q", "--allow-empty", "-m", message});
    return head();
  }
  std::string head() const {
    auto id = git({"rev-parse", "HEAD"});
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    return id;
  }

 private:
  TempDir dir_;
};

}  // namespace kestrelwood::testing
