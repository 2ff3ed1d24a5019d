// The real kestrelwood-review across a restart: a review answered by one
// process is listed, reopened and applied by the next one, which finds it
// in XDG_STATE_HOME.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/service/git_fixture.hpp"
#include "tests/service/security_group_samples.hpp"
#include "tests/service/server/raw_http_client.hpp"
#include "tests/shell/temp_dir.hpp"

extern char** environ;

namespace kestrelwood::history {
namespace {

using nlohmann::json;

/// kestrelwood-review serving a loopback socket made here (passed as fd 3,
/// as systemd would), so no port can be taken between choosing and binding.
class ServiceProcess {
 public:
  explicit ServiceProcess(const std::string& stateHome) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::listen(listener_, 16) != 0) {
      throw std::runtime_error("cannot make a listening socket");
    }
    port_ = ntohs(address.sin_port);

    int errorPipe[2];
    if (::pipe(errorPipe) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, listener_, 3);
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, errorPipe[0]);
    std::vector<std::string> args{"/bin/sh", "-c", "LISTEN_PID=$$ LISTEN_FDS=1 exec \"$0\" \"$@\"", KESTRELWOOD_REVIEW_BIN,
                                  "--port", std::to_string(port_)};
    // The state and settings folders are the test's; HOME too, should the
    // service fall back on it.
    std::vector<std::string> env{"XDG_STATE_HOME=" + stateHome, "XDG_CONFIG_HOME=" + stateHome, "HOME=" + stateHome,
                                 "PATH=/usr/bin:/bin"};
    std::vector<char*> argv, envp;
    for (auto& arg : args) argv.push_back(arg.data());
    for (auto& variable : env) envp.push_back(variable.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, "/bin/sh", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(errorPipe[1]);
    errors_ = ::fdopen(errorPipe[0], "r");
    if (spawned != 0) throw std::runtime_error("posix_spawn failed");
    char line[1024];
    const std::string first = std::fgets(line, sizeof line, errors_) ? line : "";
    if (first.find("listening on") == std::string::npos) throw std::runtime_error("the service did not start: " + first);
  }
  ~ServiceProcess() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    std::fclose(errors_);
    ::close(listener_);
  }
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  json request(const std::string& method, const std::string& target, const json& body = nullptr) const {
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                       "\r\nConnection: close\r\n";
    if (!body.is_null()) {
      const std::string payload = body.dump();
      text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(payload.size()) + "\r\n\r\n" + payload;
    } else {
      text += "\r\n";
    }
    const auto response = testing::exchange(port_, text);
    EXPECT_EQ(response.status, 200) << method << " " << target << ": " << response.body;
    return json::parse(response.body);
  }

 private:
  int listener_ = -1;
  int port_ = 0;
  pid_t pid_ = -1;
  std::FILE* errors_ = nullptr;
};

TEST(ServiceRestart, KeepsTheListTheResultAndItsFixes) {
  testing::GitFixture repo;
  repo.write("main.tf", testing::kClosedSecurityGroup);
  repo.commitAll("web");
  repo.git({"checkout", "-q", "-b", "feature"});
  repo.write("main.tf", testing::kOpenSshSecurityGroup);
  repo.commitAll("ssh");
  testing::TempDir state;

  json answered;
  {
    const ServiceProcess service(state.path().string());
    EXPECT_EQ(service.request("GET", "/health")["features"], json::array({"jobs", "history", "dismiss"}));
    answered = service.request("POST", "/review", {{"path", repo.top()}, {"base_branch", "main"}});
  }
  const ServiceProcess restarted(state.path().string());
  const json found = restarted.request("GET", "/reviews?repo_path=" + repo.top());
  ASSERT_EQ(found["reviews"].size(), 1u) << found.dump();
  const json stored = restarted.request("GET", "/reviews/" + found["reviews"][0]["id"].get<std::string>());
  EXPECT_EQ(stored["summary"], answered["summary"]);
  EXPECT_EQ(stored["suggestions"], answered["suggestions"]);

  std::string message;
  for (const auto& s : stored["suggestions"]) {
    if (s.value("line", 0) == testing::kOpenCidrLine) message = s["message"];
  }
  const json applied = restarted.request("POST", "/apply-suggestion",
                                         {{"repo_path", repo.top()},
                                          {"file_path", "main.tf"},
                                          {"line_number", testing::kOpenCidrLine},
                                          {"suggestion", message}});
  EXPECT_EQ(applied["success"], true) << applied.dump();
  EXPECT_EQ(repo.read("main.tf").find("0.0.0.0/0"), std::string::npos);
}

}  // namespace
}  // namespace kestrelwood::history
