#pragma once
// What a stand-in review waits on in the job tests: the test's release or
// the review's stop, whichever comes first. Shared by pointer, so that it
// outlives the service whose reviewer waits on it.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace kestrelwood::testing {

class HeldReview {
 public:
  /// Waits until released (true) or stopped (false, noting the stop).
  bool waitForRelease(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, stop, [this] { return released_; });
    if (released_) return true;
    ++stopsSeen_;
    changed_.notify_all();
    return false;
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  /// Whether a waiting review saw its stop (waits for it a while, as a safety net).
  bool waitForStop() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return stopsSeen_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  bool released_ = false;
  int stopsSeen_ = 0;
};

}  // namespace kestrelwood::testing
