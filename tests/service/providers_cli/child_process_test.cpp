// The child-process runner with real programs: what reaches the program
// (standard input then its end, arguments as given, folder, environment,
// no stray descriptors), what comes back (outputs, exit status, signal, the
// output limit), the deadline ending the whole process group, and how a
// program that cannot start is reported.
#include "service/providers/process/child_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include "tests/service/scoped_environment.hpp"
#include "tests/shell/temp_dir.hpp"

using namespace kestrelwood;
using namespace kestrelwood::providers;
using namespace std::chrono_literals;
using kestrelwood::testing::ScopedEnvironment;
using kestrelwood::testing::TempDir;

namespace {

ChildProcessRequest requestFor(std::vector<std::string> command, std::string input = "",
                               std::chrono::seconds limit = 20s) {
  ChildProcessRequest request;
  request.executable = command.front();
  request.arguments.assign(command.begin() + 1, command.end());
  request.standardInput = std::move(input);
  request.deadline = std::chrono::steady_clock::now() + limit;
  return request;
}

ChildProcessResult shell(const std::string& script, std::string input = "", std::chrono::seconds limit = 20s) {
  return runChildProcess(requestFor({"/bin/sh", "-c", script}, std::move(input), limit));
}

/// The pid a script wrote into `path`.
pid_t pidIn(const std::string& path) {
  std::ifstream file(path);
  pid_t pid = 0;
  file >> pid;
  return pid;
}

/// Whether `pid` has ended (gone, or a zombie waiting for its reaper),
/// waiting up to `within` for it.
bool ended(pid_t pid, std::chrono::seconds within = 5s) {
  const auto until = std::chrono::steady_clock::now() + within;
  while (true) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(50ms);
  }
}

TEST(ChildProcess, FeedsStandardInputThenClosesIt) {
  // More than a pipe holds, so writing and reading must interleave; and
  // nothing at all, where cat ends only because its input is closed.
  std::string large;
  for (int i = 0; large.size() < (3u << 20); ++i) large += "line " + std::to_string(i) + "\n";
  for (const std::string& input : {std::string("hello\nworld"), large, std::string()}) {
    const auto result = runChildProcess(requestFor({"/bin/cat"}, input));
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_FALSE(result.timedOut);
    EXPECT_FALSE(result.outputTruncated);
    EXPECT_EQ(result.standardOutput.size(), input.size());
    EXPECT_TRUE(result.standardOutput == input);
  }
}

TEST(ChildProcess, AProgramThatStopsReadingEarlyDoesNotStopTheService) {
  // head reads one line and exits: the rest of the input meets a closed
  // pipe, which must neither raise SIGPIPE here nor hang the runner.
  std::string input(8u << 20, 'x');
  input[0] = '\n';
  const auto result = runChildProcess(requestFor({"/usr/bin/head", "-n", "1"}, input));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, "\n");
}

TEST(ChildProcess, ReportsOutputsExitStatusAndSignal) {
  struct Case {
    std::string script;
    int exitStatus;
    int signal;
    std::string output, errors;
  };
  const Case cases[] = {
      {"echo out; echo err >&2", 0, 0, "out\n", "err\n"},
      {"printf partial; exit 3", 3, 0, "partial", ""},
      {"kill -KILL $$", -1, SIGKILL, "", ""},
      {"echo before >&2; kill -SEGV $$", -1, SIGSEGV, "", "before\n"},
  };
  for (const auto& c : cases) {
    const auto result = shell(c.script);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << c.script;
    EXPECT_EQ(result.signal, c.signal) << c.script;
    EXPECT_EQ(result.standardOutput, c.output) << c.script;
    EXPECT_EQ(result.standardError, c.errors) << c.script;
    EXPECT_FALSE(result.timedOut) << c.script;
  }
}

TEST(ChildProcess, PassesArgumentsAsGivenWithoutAShell) {
  const auto result =
      runChildProcess(requestFor({"/usr/bin/printf", "[%s]", "a b", "$HOME", "", "*", "'q'", "line\nbreak"}));
  EXPECT_EQ(result.standardOutput, "[a b][$HOME][][*]['q'][line\nbreak]");
}

TEST(ChildProcess, RunsInTheGivenFolderWithTheEnvironmentChanged) {
  TempDir folder;
  ScopedEnvironment environment;
  environment.set("KW_CHILD_REMOVED", "still here");
  environment.set("KW_CHILD_REPLACED", "old");
  auto request = requestFor(
      {"/bin/sh", "-c", "pwd; echo \"${KW_CHILD_REMOVED-unset}|$KW_CHILD_REPLACED|$KW_CHILD_ADDED|${HOME:+home}\""});
  request.workingDirectory = folder.path().string();
  request.environmentChanges = {"KW_CHILD_REMOVED", "KW_CHILD_REPLACED=new", "KW_CHILD_ADDED=a=b"};
  const auto result = runChildProcess(request);
  EXPECT_EQ(result.standardOutput, folder.path().string() + "\nunset|new|a=b|home\n");
}

TEST(ChildProcess, KeepsOutputUpToTheLimitAndLetsTheProgramFinish) {
  auto request = requestFor({"/bin/sh", "-c", "head -c 3000000 /dev/zero; head -c 10 /dev/zero >&2; exit 4"});
  request.outputLimit = 1000;
  const auto result = runChildProcess(request);
  EXPECT_EQ(result.exitStatus, 4);  // it ran to its end: the rest was read and dropped
  EXPECT_TRUE(result.outputTruncated);
  EXPECT_EQ(result.standardOutput, std::string(1000, '\0'));
  EXPECT_EQ(result.standardError, std::string(10, '\0'));
}

TEST(ChildProcess, EndsTheWholeGroupAtTheDeadline) {
  // A shell that starts a grandchild and waits; the second also ignores
  // SIGTERM, so only the SIGKILL that follows ends it.
  struct Case {
    std::string trap;
    int signal;
  };
  for (const auto& c : {Case{"", SIGTERM}, Case{"trap '' TERM; ", SIGKILL}}) {
    TempDir folder;
    const std::string pidFile = folder / "grandchild";
    const auto started = std::chrono::steady_clock::now();
    const auto result = shell(c.trap + "sleep 600 & echo $! > " + pidFile + "; wait; sleep 600", "", 1s);
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_TRUE(result.timedOut) << c.trap;
    EXPECT_EQ(result.signal, c.signal) << c.trap;
    EXPECT_EQ(result.exitStatus, -1) << c.trap;
    EXPECT_LT(took, 15s) << c.trap;
    const pid_t grandchild = pidIn(pidFile);
    ASSERT_GT(grandchild, 0) << c.trap;
    EXPECT_TRUE(ended(grandchild)) << c.trap;
  }
}

TEST(ChildProcess, AStopRequestEndsTheWholeGroupWithinASecond) {
  // As at the deadline: a grandchild started in the background, and a
  // parent that ignores SIGTERM so that only the SIGKILL a second later
  // ends it. The stop comes from another thread while the runner waits.
  for (const std::string trap : {"", "trap '' TERM; "}) {
    TempDir folder;
    const std::string pidFile = folder / "grandchild";
    auto request = requestFor({"/bin/sh", "-c", trap + "sleep 600 & echo $! > " + pidFile + "; echo $$; wait"}, "",
                              60s);
    std::stop_source stop;
    request.stop = stop.get_token();
    std::atomic<bool> started = false;
    request.onStandardOutput = [&](std::string_view) { started = true; };
    std::chrono::steady_clock::time_point stoppedAt;
    std::thread stopper([&] {
      while (!started) std::this_thread::sleep_for(10ms);
      stoppedAt = std::chrono::steady_clock::now();
      stop.request_stop();
    });
    const auto result = runChildProcess(request);
    const auto took = std::chrono::steady_clock::now() - stoppedAt;
    stopper.join();

    EXPECT_TRUE(result.cancelled) << trap;
    EXPECT_FALSE(result.timedOut) << trap;
    EXPECT_EQ(result.signal, trap.empty() ? SIGTERM : SIGKILL) << trap;
    EXPECT_LT(took, 1500ms) << trap;
    const pid_t parent = std::stoi(result.standardOutput);
    EXPECT_TRUE(ended(parent, 0s)) << trap;
    const pid_t grandchild = pidIn(pidFile);
    ASSERT_GT(grandchild, 0) << trap;
    EXPECT_TRUE(ended(grandchild, 1s)) << trap;
  }
}

TEST(ChildProcess, AStopAlreadyRequestedEndsTheProgramAtOnce) {
  std::stop_source stop;
  stop.request_stop();
  auto request = requestFor({"/bin/sleep", "600"}, "", 60s);
  request.stop = stop.get_token();
  const auto started = std::chrono::steady_clock::now();
  const auto result = runChildProcess(request);
  EXPECT_TRUE(result.cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
}

TEST(ChildProcess, HandsOverStandardOutputPiecesAsTheyArrive) {
  // The second line is written only after the first has been seen: a runner
  // that handed the output over at the end alone would wait for ever (here,
  // until the deadline).
  TempDir folder;
  const std::string go = folder / "go";
  auto request = requestFor(
      {"/bin/sh", "-c", "echo first; while [ ! -e " + go + " ]; do sleep 0.05; done; echo second; echo err >&2"}, "",
      20s);
  std::vector<std::string> pieces;
  request.onStandardOutput = [&](std::string_view piece) {
    pieces.emplace_back(piece);
    if (piece.find("first") != std::string_view::npos) std::ofstream(go) << "";
  };
  const auto result = runChildProcess(request);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.standardOutput, "first\nsecond\n");
  EXPECT_EQ(result.standardError, "err\n");
  std::string joined;
  for (const auto& piece : pieces) joined += piece;
  EXPECT_EQ(joined, result.standardOutput);
  EXPECT_GE(pieces.size(), 2u);
}

TEST(ChildProcess, ReturnsAtTheDeadlineEvenWhenAProcessThatLeftTheGroupHoldsTheOutput) {
  // The escaped process keeps standard output open for 60 seconds; the
  // runner must stop reading once its own group is gone, not wait for it.
  TempDir folder;
  const std::string pidFile = folder / "escaped";
  const auto started = std::chrono::steady_clock::now();
  const auto result = shell("trap '' TERM; setsid sleep 60 & echo $! > " + pidFile + "; sleep 600", "", 1s);
  const auto took = std::chrono::steady_clock::now() - started;
  const pid_t escaped = pidIn(pidFile);
  if (escaped > 0) ::kill(escaped, SIGKILL);

  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.signal, SIGKILL);
  EXPECT_LT(took, 15s);
}

TEST(ChildProcess, AProcessLeftBehindDoesNotHoldAFinishedProgramUntilTheDeadline) {
  // The program answers and exits, leaving a process in its group that
  // keeps standard output open: the answer counts, and the leftover ends.
  TempDir folder;
  const std::string pidFile = folder / "leftover";
  const auto started = std::chrono::steady_clock::now();
  const auto result = shell("sleep 600 & echo $! > " + pidFile + "; echo answer; exit 0", "", 60s);
  const auto took = std::chrono::steady_clock::now() - started;

  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, "answer\n");
  EXPECT_LT(took, 30s);
  EXPECT_TRUE(ended(pidIn(pidFile)));
}

TEST(ChildProcess, TheProgramInheritsOnlyTheStandardDescriptors) {
  // Open descriptors without close-on-exec, as a socket of another request
  // would be: a low one (below the runner's own pipes) and a high one.
  const int low = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(low, 0);
  const int high = ::dup2(low, 200);
  ASSERT_EQ(high, 200);
  const auto result = shell("ls /proc/$$/fd");
  ::close(low);
  ::close(high);

  std::set<std::string> descriptors;
  std::istringstream lines(result.standardOutput);
  for (std::string line; std::getline(lines, line);) descriptors.insert(line);
  EXPECT_EQ(descriptors, (std::set<std::string>{"0", "1", "2"})) << result.standardOutput;
}

TEST(ChildProcess, AProgramThatCannotStartThrowsWithTheReason) {
  TempDir folder;
  const std::string notExecutable = folder.file("plain.txt", "#!/bin/sh\necho hi\n");
  struct Case {
    std::string executable;
    std::optional<std::string> directory;
    int error;
  };
  const Case cases[] = {
      {folder / "missing", std::nullopt, ENOENT},
      {notExecutable, std::nullopt, EACCES},
      {"/bin/true", folder / "no-such-folder", ENOENT},
  };
  for (const auto& c : cases) {
    auto request = requestFor({c.executable});
    request.workingDirectory = c.directory;
    try {
      runChildProcess(request);
      ADD_FAILURE() << c.executable << " started";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code().value(), c.error) << c.executable;
    }
  }
}

TEST(ChildProcess, RunsFromSeveralThreadsAtOnce) {
  // One slow run alongside quick ones: each gets its own output, and none
  // waits for another (a leaked pipe end would keep a cat's input open).
  std::vector<std::thread> threads;
  std::vector<ChildProcessResult> results(4);
  threads.emplace_back([&] { results[0] = shell("sleep 3; echo slow"); });
  for (int i = 1; i < 4; ++i) {
    threads.emplace_back(
        [&, i] { results[i] = runChildProcess(requestFor({"/bin/cat"}, "input " + std::to_string(i))); });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(results[0].standardOutput, "slow\n");
  for (int i = 1; i < 4; ++i) EXPECT_EQ(results[i].standardOutput, "input " + std::to_string(i));
}

TEST(FindExecutable, SearchesPathForARunnableFileOnly) {
  TempDir folder;
  const std::string plain = folder.file("a/tool", "data");  // not executable
  folder.dir("b/tool");                                     // a folder
  const std::string runnable = folder.file("c/tool", "#!/bin/sh\n");
  ::chmod(runnable.c_str(), 0755);
  const std::string relative = folder.file("tool", "#!/bin/sh\n");
  ::chmod(relative.c_str(), 0755);

  ScopedEnvironment environment;
  const std::string dirs = folder / "a" + ":" + folder / "b" + ":" + folder / "c";
  environment.set("PATH", dirs);
  EXPECT_EQ(findExecutable("tool"), runnable);
  EXPECT_EQ(findExecutable("absent"), std::nullopt);
  EXPECT_EQ(findExecutable(""), std::nullopt);
  EXPECT_EQ(findExecutable(runnable), runnable);  // a path is taken as it is
  EXPECT_EQ(findExecutable(plain), std::nullopt);

  // Empty and relative entries would search the service's own folder.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  environment.set("PATH", ":.:" + folder / "a");
  EXPECT_EQ(findExecutable("tool"), std::nullopt);
  std::filesystem::current_path(previous);
}

}  // namespace
