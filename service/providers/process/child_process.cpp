#include "service/providers/process/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stop_token>
#include <system_error>

#include "service/core/file_descriptor.hpp"

extern char** environ;

namespace kestrelwood::providers {
namespace {

using std::chrono::steady_clock;

/// How long the output may stay open once the program itself has ended.
constexpr auto kLingerAfterExit = std::chrono::seconds(2);

struct Pipe {
  FileDescriptor read, write;
};

Pipe makePipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  return {FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

/// This process's environment with `changes` applied, as "NAME=value" texts.
std::vector<std::string> childEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> variables;
  for (char** entry = environ; entry && *entry; ++entry) variables.emplace_back(*entry);
  for (const auto& change : changes) {
    const auto equals = change.find('=');
    const std::string name = change.substr(0, equals);
    std::erase_if(variables, [&](const std::string& v) { return v.compare(0, name.size() + 1, name + "=") == 0; });
    if (equals != std::string::npos) variables.push_back(change);
  }
  return variables;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

/// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void becomeChild(int input, int output, int error, const char* directory, const char* executable,
                              char* const* argv, char* const* envp, int reportFd) {
  ::setpgid(0, 0);
  // The service blocks its stop signals and ignores SIGPIPE; the program
  // starts with neither.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &defaultAction, nullptr);

  if (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(error, 2) < 0) goto failed;
  if (directory && ::chdir(directory) != 0) goto failed;
  // Sockets of other requests are not marked close-on-exec: close every
  // descriptor above the standard three except the exec-failure report,
  // which is.
  if (reportFd > 3) ::syscall(SYS_close_range, 3u, static_cast<unsigned>(reportFd - 1), 0u);
  ::syscall(SYS_close_range, static_cast<unsigned>(reportFd + 1), ~0u, 0u);
  ::execve(executable, argv, envp);
failed:
  const int code = errno;
  [[maybe_unused]] auto written = ::write(reportFd, &code, sizeof code);
  ::_exit(127);
}

/// Writes to a pipe whose reader may be gone, without SIGPIPE ending the
/// process: the signal is blocked on this thread and a pending one taken.
ssize_t writeQuietly(int fd, const char* data, std::size_t size) {
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  const ssize_t written = ::write(fd, data, size);
  if (written < 0 && errno == EPIPE) {
    const timespec none{0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &none) == SIGPIPE) {
    }
    errno = EPIPE;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return written;
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

ChildProcessResult runChildProcess(const ChildProcessRequest& request) {
  Pipe input = makePipe(), output = makePipe(), error = makePipe(), report = makePipe();

  std::vector<std::string> argumentTexts{request.executable};
  argumentTexts.insert(argumentTexts.end(), request.arguments.begin(), request.arguments.end());
  std::vector<std::string> environmentTexts = childEnvironment(request.environmentChanges);
  std::vector<char*> argv = pointersTo(argumentTexts), envp = pointersTo(environmentTexts);
  const char* directory = request.workingDirectory ? request.workingDirectory->c_str() : nullptr;

  const pid_t pid = ::fork();
  if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid == 0) {
    becomeChild(input.read.get(), output.write.get(), error.write.get(), directory, request.executable.c_str(),
                argv.data(), envp.data(), report.write.get());
  }
  ::setpgid(pid, pid);  // also here, so the group exists before any kill below
  input.read = {};
  output.write = {};
  error.write = {};
  report.write = {};

  int startError = 0;
  if (::read(report.read.get(), &startError, sizeof startError) == sizeof startError) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    throw std::system_error(startError, std::generic_category(), "cannot start " + request.executable);
  }

  ChildProcessResult result;
  setNonBlocking(input.write.get());
  setNonBlocking(output.read.get());
  setNonBlocking(error.read.get());
  std::size_t inputSent = 0;
  if (request.standardInput.empty()) input.write = {};

  // A stop request wakes the poll below at once through a pipe of its own;
  // the callback runs on the requesting thread and only writes one byte.
  Pipe stopWake = makePipe();
  setNonBlocking(stopWake.write.get());
  setNonBlocking(stopWake.read.get());
  const int stopWakeFd = stopWake.write.get();
  const auto wake = [stopWakeFd] {
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(stopWakeFd, &byte, 1);
  };
  std::optional<std::stop_callback<decltype(wake)>> onStop;
  if (request.stop.stop_possible()) onStop.emplace(request.stop, wake);

  bool exited = false;
  int status = 0;
  bool termSent = false, killSent = false;
  // When the rest of the group gets SIGKILL: a second after the deadline's
  // SIGTERM, or a short while after the program itself ended while
  // something it started still holds its output open.
  std::optional<steady_clock::time_point> killAt;
  const auto killNoLaterThan = [&](steady_clock::time_point when) {
    if (!killAt || when < *killAt) killAt = when;
  };
  char buffer[65536];

  const auto readInto = [&](FileDescriptor& fd, std::string& sink) {
    const bool streamed = &sink == &result.standardOutput && request.onStandardOutput;
    for (;;) {
      const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
      if (got > 0) {
        const std::size_t room = request.outputLimit - std::min(request.outputLimit, sink.size());
        if (static_cast<std::size_t>(got) > room) result.outputTruncated = true;
        const std::size_t kept = std::min<std::size_t>(room, static_cast<std::size_t>(got));
        sink.append(buffer, kept);
        if (streamed && kept > 0) request.onStandardOutput(std::string_view(sink).substr(sink.size() - kept));
        continue;
      }
      if (got == 0 || (errno != EAGAIN && errno != EINTR)) fd = {};
      return;
    }
  };

  for (;;) {
    const auto now = steady_clock::now();
    if (!exited && !termSent && now >= request.deadline) {
      result.timedOut = true;
      termSent = true;
      ::kill(-pid, SIGTERM);
      killNoLaterThan(now + std::chrono::seconds(1));
      input.write = {};
    }
    if (!result.cancelled && request.stop.stop_requested()) {
      result.cancelled = true;
      if (!exited && !termSent) {
        termSent = true;
        ::kill(-pid, SIGTERM);
        input.write = {};
      }
      // A second for the group to end by itself; at once when the program
      // is already gone and only something it left behind holds the output.
      killNoLaterThan(exited ? now : now + std::chrono::seconds(1));
    }
    if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      // A process left behind in the group (a daemon holding the output)
      // must not keep the finished program's answer waiting for the deadline.
      killNoLaterThan(std::min(now + kLingerAfterExit, std::max(now, request.deadline)));
    }
    if (exited && !output.read && !error.read) break;
    if (killAt && !killSent && now >= *killAt) {
      ::kill(-pid, SIGKILL);
      killSent = true;
    }
    if (exited && killSent) {
      // The group is gone; whatever still holds the pipes left it and is
      // not followed: take what is already there and stop.
      if (output.read) readInto(output.read, result.standardOutput);
      if (error.read) readInto(error.read, result.standardError);
      break;
    }

    pollfd fds[4];
    nfds_t count = 0;
    if (!result.cancelled) fds[count++] = {stopWake.read.get(), POLLIN, 0};
    if (input.write) fds[count++] = {input.write.get(), POLLOUT, 0};
    if (output.read) fds[count++] = {output.read.get(), POLLIN, 0};
    if (error.read) fds[count++] = {error.read.get(), POLLIN, 0};
    // Wake at least every 50 ms to notice the child's exit and the deadline.
    constexpr int kWakeMilliseconds = 50;
    ::poll(fds, count, kWakeMilliseconds);
    if (!result.cancelled) {
      char drained[16];
      while (::read(stopWake.read.get(), drained, sizeof drained) > 0) {
      }
    }

    if (input.write) {
      const ssize_t sent = writeQuietly(input.write.get(), request.standardInput.data() + inputSent,
                                        request.standardInput.size() - inputSent);
      if (sent > 0) inputSent += static_cast<std::size_t>(sent);
      if (inputSent == request.standardInput.size() || (sent < 0 && errno != EAGAIN && errno != EINTR)) {
        input.write = {};  // all sent (or the reader is gone): close it so the program sees the end
      }
    }
    if (output.read) readInto(output.read, result.standardOutput);
    if (error.read) readInto(error.read, result.standardError);
  }
  // The loop ends only once the program has been reaped.
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::optional<std::string> findExecutable(std::string_view name) {
  const auto runnable = [](const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
  };
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    std::string path(name);
    return runnable(path) ? std::optional(path) : std::nullopt;
  }
  const char* searchPath = std::getenv("PATH");
  std::string_view rest = searchPath ? searchPath : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    // An empty entry or a relative one would make the service's own working
    // directory part of the search: skip both.
    if (!folder.empty() && folder.front() == '/') {
      std::string path = std::string(folder) + "/" + std::string(name);
      if (runnable(path)) return path;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace kestrelwood::providers
