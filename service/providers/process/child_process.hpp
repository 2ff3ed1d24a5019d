#pragma once
// Runs another program to its end: its own process group, standard input
// fed from memory and then closed, standard output and error captured up to
// a limit, and a wall-clock deadline after which the whole group is ended.
// No shell is involved: the arguments reach the program as given.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelwood::providers {

struct ChildProcessRequest {
  std::string executable;               // an absolute path (see findExecutable)
  std::vector<std::string> arguments;   // after the program name
  std::string standardInput;            // written, then the pipe is closed
  std::optional<std::string> workingDirectory;
  /// Variables set (NAME=value) or, without '=', removed, on top of this
  /// process's environment.
  std::vector<std::string> environmentChanges;
  std::chrono::steady_clock::time_point deadline;
  std::size_t outputLimit = 16u << 20;  // per stream; more is read and dropped
  /// Once requested, the whole group is ended (SIGTERM, SIGKILL a second
  /// later) and the result says `cancelled`.
  std::stop_token stop = {};
  /// Called on the waiting thread with each piece of standard output as it
  /// arrives (also kept in the result), for tools that stream their work.
  std::function<void(std::string_view piece)> onStandardOutput = {};
};

struct ChildProcessResult {
  int exitStatus = -1;       // the status given to exit, or -1 when a signal ended it
  int signal = 0;            // the signal that ended it, or 0
  bool timedOut = false;     // the deadline passed and the group was killed
  bool cancelled = false;    // the stop token asked for the end and the group was killed
  bool outputTruncated = false;
  std::string standardOutput;
  std::string standardError;
};

/// Runs the request and waits for the program and for its output to close.
/// At the deadline the process group gets SIGTERM, then SIGKILL a second
/// later; children that left the group are not followed. Once the program
/// has ended, the rest of its group gets SIGKILL after 2 s if it still holds
/// the output open. `deadline` must be set: a default one has passed. The child inherits
/// no descriptor but its three standard ones. Throws std::system_error when
/// the program cannot be started (ENOENT, EACCES, ...).
/// Thread: safe to call from several threads at once.
ChildProcessResult runChildProcess(const ChildProcessRequest& request);

/// The absolute path of `name` found on PATH (or `name` itself when it
/// holds a '/' and is executable); nullopt when there is none.
std::optional<std::string> findExecutable(std::string_view name);

}  // namespace kestrelwood::providers
