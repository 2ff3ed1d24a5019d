// The service started the way systemd starts it for a socket unit: the real
// kestrelwood-review binary in a child process, with a listening socket made
// by the test as fd 3 and LISTEN_PID/LISTEN_FDS naming the child. The child
// must serve that socket and refuse any socket it must not serve.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/service/server/raw_http_client.hpp"

extern char** environ;

namespace kestrelwood::testing {
namespace {

struct Socket {
  int fd = -1;
  int port = 0;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

/// A socket of `type` bound to 127.0.0.1 on a free port, listening if asked.
Socket makeLoopbackSocket(int type, bool listening) {
  Socket made;
  made.fd = ::socket(AF_INET, type, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(made.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("bind failed");
  socklen_t length = sizeof address;
  ::getsockname(made.fd, reinterpret_cast<sockaddr*>(&address), &length);
  made.port = ntohs(address.sin_port);
  if (listening && ::listen(made.fd, 16) != 0) throw std::runtime_error("listen failed");
  return made;
}

/// kestrelwood-review run with `passed` as fd 3. A shell sets LISTEN_PID to
/// its own pid ($$) and execs the service, which keeps that pid, as systemd
/// does; `listenPid` replaces it when not empty.
class ActivatedService {
 public:
  ActivatedService(int passed, int port, const std::string& listenFds, const std::string& listenPid = "") {
    int errorPipe[2];
    if (::pipe(errorPipe) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, passed, 3);
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, errorPipe[0]);
    const std::string script = "LISTEN_PID=" + (listenPid.empty() ? std::string("$$") : listenPid) +
                               " LISTEN_FDS=" + listenFds + " exec \"$0\" \"$@\"";
    std::vector<std::string> args{"/bin/sh", "-c", script, KESTRELWOOD_REVIEW_BIN, "--port", std::to_string(port)};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, "/bin/sh", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(errorPipe[1]);
    errors_ = ::fdopen(errorPipe[0], "r");
    if (spawned != 0) throw std::runtime_error("posix_spawn failed");
  }
  ~ActivatedService() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    std::fclose(errors_);
  }

  /// The next line the service writes to standard error; empty at its end.
  std::string nextErrorLine() {
    char line[1024];
    return std::fgets(line, sizeof line, errors_) ? std::string(line) : std::string();
  }

  /// Sends `signal` (when not 0) and answers the exit status.
  int exitStatus(int signal = 0) {
    if (signal) ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  std::FILE* errors_ = nullptr;
};

int healthStatus(int port) {
  return testing::exchange(port, "GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n")
      .status;
}

TEST(SocketActivation, ServesThePassedSocketAndStopsOnSigterm) {
  // The test's socket listens on the port, so the service could not bind it
  // itself: an answer proves it serves the passed socket.
  const Socket passed = makeLoopbackSocket(SOCK_STREAM, true);
  ActivatedService service(passed.fd, passed.port, "1");
  EXPECT_NE(service.nextErrorLine().find("listening on http://127.0.0.1:" + std::to_string(passed.port)),
            std::string::npos);
  EXPECT_EQ(healthStatus(passed.port), 200);
  EXPECT_EQ(service.exitStatus(SIGTERM), 0);
}

TEST(SocketActivation, VariablesForAnotherProcessAreIgnored) {
  // A socket on another port and LISTEN_PID naming pid 1: the service binds
  // its own port and serves there.
  const Socket passed = makeLoopbackSocket(SOCK_STREAM, true);
  int ownPort = 0;
  {
    const Socket probe = makeLoopbackSocket(SOCK_STREAM, false);
    ownPort = probe.port;
  }
  ActivatedService service(passed.fd, ownPort, "1", "1");
  EXPECT_NE(service.nextErrorLine().find("listening on http://127.0.0.1:" + std::to_string(ownPort)),
            std::string::npos);
  EXPECT_EQ(healthStatus(ownPort), 200);
  EXPECT_EQ(service.exitStatus(SIGTERM), 0);
}

TEST(SocketActivation, RefusesASocketItMustNotServe) {
  struct Case {
    const char* name;
    int type;
    bool listening;
    int portOffset;  // added to the socket's port to make --port
    const char* listenFds;
    const char* reason;
  };
  const Case cases[] = {
      {"another port", SOCK_STREAM, true, 1, "1", "listens on port"},
      {"not listening", SOCK_STREAM, false, 0, "1", "it is not listening"},
      {"UDP", SOCK_DGRAM, false, 0, "1", "not a TCP socket on 127.0.0.1"},
      {"two sockets", SOCK_STREAM, true, 0, "2", "takes exactly one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Socket passed = makeLoopbackSocket(c.type, c.listening);
    ActivatedService service(passed.fd, passed.port + c.portOffset, c.listenFds);
    EXPECT_NE(service.nextErrorLine().find(c.reason), std::string::npos);
    EXPECT_EQ(service.exitStatus(), 1);
  }
}

}  // namespace
}  // namespace kestrelwood::testing
