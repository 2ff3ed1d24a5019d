#pragma once
// A client of a review job's event stream, as the page reads it: the
// server-sent events in arrival order, read on a thread of their own; the
// test may drop the connection after any event.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace kestrelwood::testing {

struct ReceivedEvent {
  std::string type;
  nlohmann::json data;
};

class EventStreamClient {
 public:
  /// Opens GET <path>; `keepReading` is asked after each event (false drops the connection).
  EventStreamClient(int port, std::string path,
                    std::function<bool(const ReceivedEvent&)> keepReading = [](const ReceivedEvent&) { return true; })
      : client_("127.0.0.1", port) {
    client_.set_read_timeout(20, 0);  // a safety net against a hung stream, not a measured time
    thread_ = std::thread([this, path = std::move(path), keepReading = std::move(keepReading)] {
      const auto result = client_.Get(
          path,
          [this](const httplib::Response& response) {
            std::lock_guard lock(mutex_);
            status_ = response.status;
            contentType_ = response.get_header_value("Content-Type");
            cacheControl_ = response.get_header_value("Cache-Control");
            return true;
          },
          [this, &keepReading](const char* data, std::size_t length) {
            std::unique_lock lock(mutex_);
            buffered_.append(data, length);
            for (auto end = buffered_.find("\n\n"); end != std::string::npos; end = buffered_.find("\n\n")) {
              ReceivedEvent event = parse(buffered_.substr(0, end));
              buffered_.erase(0, end + 2);
              events_.push_back(event);
              changed_.notify_all();
              lock.unlock();
              const bool more = keepReading(event);
              lock.lock();
              if (!more) return false;
            }
            return true;
          });
      std::lock_guard lock(mutex_);
      if (!result && status_ == 0) status_ = -1;
      finished_ = true;
      changed_.notify_all();
    });
  }
  ~EventStreamClient() { thread_.join(); }

  /// Waits until the stream has ended (the server closed it or the test dropped it).
  std::vector<ReceivedEvent> waitForEnd() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(30), [this] { return finished_; });
    return events_;
  }
  /// Waits until `count` events have arrived; answers what arrived.
  std::vector<ReceivedEvent> waitForEvents(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(30), [&] { return finished_ || events_.size() >= count; });
    return events_;
  }
  int status() const {
    std::lock_guard lock(mutex_);
    return status_;
  }
  std::string contentType() const {
    std::lock_guard lock(mutex_);
    return contentType_;
  }
  std::string cacheControl() const {
    std::lock_guard lock(mutex_);
    return cacheControl_;
  }

 private:
  static ReceivedEvent parse(const std::string& block) {
    ReceivedEvent event;
    std::size_t start = 0;
    while (start < block.size()) {
      auto end = block.find('\n', start);
      if (end == std::string::npos) end = block.size();
      const std::string line = block.substr(start, end - start);
      if (line.starts_with("event: ")) event.type = line.substr(7);
      if (line.starts_with("data: ")) event.data = nlohmann::json::parse(line.substr(6));
      start = end + 1;
    }
    return event;
  }

  httplib::Client client_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string buffered_;
  std::vector<ReceivedEvent> events_;
  int status_ = 0;
  std::string contentType_;
  std::string cacheControl_;
  bool finished_ = false;
};

}  // namespace kestrelwood::testing
