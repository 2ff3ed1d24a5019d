#pragma once
// A ReviewServer started in the test process on a free loopback port, in
// front of a fake ServiceApi that records every call it gets.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "service/server/review_server.hpp"

namespace kestrelwood::testing {

/// Answers every call with what it received; "/review" waits while reviews
/// are held; "/throw" and "/throw-anything" throw.
class FakeServiceApi : public api::ServiceApi {
 public:
  struct Call {
    std::string method;
    std::string path;
    std::string body;
  };

  api::ApiResponse handle(const std::string& method, const std::string& path, const std::string& body) override {
    std::unique_lock lock(mutex_);
    calls_.push_back({method, path, body});
    if (path == "/review" && holdReviews_) {
      ++reviewsWaiting_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !holdReviews_; });
    }
    if (path == "/throw") throw std::runtime_error("the disk is on fire");
    if (path == "/throw-anything") throw 42;
    if (path == "/missing") return {404, {{"error", "Unknown endpoint."}}};
    return {200, {{"method", method}, {"path", path}, {"body", body}}};
  }

  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  /// From now on "/review" blocks until releaseReviews().
  void holdReviews() {
    std::lock_guard lock(mutex_);
    holdReviews_ = true;
  }
  /// Waits until `count` reviews are blocked; false if they never arrive
  /// (a safety net against a hang, not a measured time).
  bool waitForHeldReviews(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return reviewsWaiting_ >= count; });
  }
  void releaseReviews() {
    std::lock_guard lock(mutex_);
    holdReviews_ = false;
    changed_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
  bool holdReviews_ = false;
  int reviewsWaiting_ = 0;
};

/// Binds a free port, serves on a background thread, stops on destruction.
class RunningServer {
 public:
  explicit RunningServer(api::ServiceApi& api, http::ServerOptions options = {})
      : server_(api, withCapturedLog(std::move(options))) {
    server_.bind();
    thread_ = std::thread([this] { server_.serve(); });
  }
  ~RunningServer() {
    server_.stop();
    thread_.join();
  }

  int port() const { return server_.port(); }

  std::vector<std::string> logLines() const {
    std::lock_guard lock(logMutex_);
    return logLines_;
  }

 private:
  http::ServerOptions withCapturedLog(http::ServerOptions options) {
    options.port = 0;
    options.log = [this](const std::string& line) {
      std::lock_guard lock(logMutex_);
      logLines_.push_back(line);
    };
    return options;
  }

  mutable std::mutex logMutex_;
  std::vector<std::string> logLines_;
  http::ReviewServer server_;
  std::thread thread_;
};

}  // namespace kestrelwood::testing
