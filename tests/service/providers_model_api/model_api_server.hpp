#pragma once
// A scriptable stand-in for a model server on a free loopback port: each
// path answers from its script (status, body, headers; or it holds the
// connection until the test ends; or it announces more bytes than it sends
// and closes; or it streams its body in pieces, as a model writes), and
// every request is recorded (method, path, headers, body).
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kestrelwood::testing {

struct ScriptedAnswer {
  ScriptedAnswer() = default;
  ScriptedAnswer(int status, std::string body, std::vector<std::pair<std::string, std::string>> headers = {})
      : status(status), body(std::move(body)), headers(std::move(headers)) {}

  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool hang = false;      // no answer until the server is destroyed
  bool truncate = false;  // Content-Length promises more than `body`; the connection then closes
  /// When set, the body goes out in these pieces (chunked, each sent at
  /// once), `pause` apart, with the headers' Content-Type or text/event-stream.
  std::vector<std::string> streamed;
  std::chrono::milliseconds pause{0};
};

struct RecordedRequest {
  std::string method;
  std::string path;
  httplib::Headers headers;
  std::string body;

  std::string header(const std::string& name) const {
    const auto found = headers.find(name);  // httplib compares names without case
    return found == headers.end() ? std::string() : found->second;
  }
  bool hasHeader(const std::string& name) const { return headers.find(name) != headers.end(); }
};

class ModelApiServer {
 public:
  ModelApiServer() {
    const auto handle = [this](const httplib::Request& request, httplib::Response& response) {
      serve(request, response);
    };
    server_.Get(R"(.*)", handle);
    server_.Post(R"(.*)", handle);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the test server could not bind a loopback port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing to a server whose loop has not started yet, and
    // the destructor's join would then wait for ever.
    for (int waited = 0; !server_.is_running(); ++waited) {
      if (waited == 10000) throw std::runtime_error("the test server did not start");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  ~ModelApiServer() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    released_.notify_all();
    server_.stop();
    thread_.join();
  }

  ModelApiServer(const ModelApiServer&) = delete;
  ModelApiServer& operator=(const ModelApiServer&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  /// Answers to `path` in turn; the last one keeps answering.
  void script(const std::string& path, std::vector<ScriptedAnswer> answers) {
    std::lock_guard lock(mutex_);
    scripts_[path] = std::deque<ScriptedAnswer>(answers.begin(), answers.end());
  }
  void script(const std::string& path, ScriptedAnswer answer) { script(path, std::vector{std::move(answer)}); }

  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve(const httplib::Request& request, httplib::Response& response) {
    ScriptedAnswer answer;
    {
      std::unique_lock lock(mutex_);
      requests_.push_back({request.method, request.path, request.headers, request.body});
      auto found = scripts_.find(request.path);
      if (found == scripts_.end() || found->second.empty()) {
        answer = ScriptedAnswer(404, R"({"error":"nothing scripted for this path"})");
      } else {
        answer = found->second.front();
        if (found->second.size() > 1) found->second.pop_front();
      }
      if (answer.hang) {
        released_.wait(lock, [this] { return closing_; });
        return;
      }
    }
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) response.set_header(name, value);
    if (!answer.streamed.empty()) {
      const std::string type = response.has_header("Content-Type") ? response.get_header_value("Content-Type") : "text/event-stream";
      response.set_chunked_content_provider(type, [this, answer](std::size_t, httplib::DataSink& sink) {
        for (std::size_t i = 0; i < answer.streamed.size(); ++i) {
          if (i > 0 && answer.pause.count() > 0) {
            std::unique_lock lock(mutex_);
            if (released_.wait_for(lock, answer.pause, [this] { return closing_; })) return false;
          }
          if (!sink.write(answer.streamed[i].data(), answer.streamed[i].size())) return false;
        }
        sink.done();
        return true;
      });
      return;
    }
    if (answer.truncate) {
      const std::string part = answer.body;
      response.set_content_provider(part.size() + 1000, "application/json",
                                    [part](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (offset == 0) sink.write(part.data(), part.size());
                                      return false;  // ends the connection short of the promised length
                                    });
      return;
    }
    response.set_content(answer.body, "application/json");
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool closing_ = false;
  std::map<std::string, std::deque<ScriptedAnswer>> scripts_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace kestrelwood::testing
