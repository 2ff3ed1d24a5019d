#pragma once
// One review running in the background, as its watchers see it: a log of
// events (progress steps, then exactly one "result" or "failed") that a
// watcher may read from the start at any time, and a stop source to cancel
// it. The job is the review's ReviewProgress: each reported step becomes a
// progress event stamped with the time since the job started.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <vector>

#include "service/core/review/review_progress.hpp"

namespace kestrelwood::jobs {

struct JobEvent {
  std::string type;  // "progress", "result" or "failed"
  nlohmann::json data;
  bool endsJob() const { return type != "progress"; }
};

/// Thread: every member may be called from any thread.
class ReviewJob final : public review::ReviewProgress {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ReviewJob(std::string id);

  const std::string& id() const { return id_; }
  std::stop_token stopToken() const { return stop_.get_token(); }

  /// Logs a progress event; ignored once the job has ended.
  void report(const review::ProgressStep& step) override;
  /// Ends the job with the review's result record; ignored once it has ended
  /// (a cancelled job keeps nothing of what its review still returned).
  void succeed(nlohmann::json result);
  /// Ends the job with {"status", "error"}; ignored once it has ended.
  void fail(int status, const std::string& error);
  /// Asks the review to stop and ends the job at once with the 499 failure.
  /// True when the job was still running; false (and nothing done) once it
  /// had ended, so a second cancel is harmless.
  bool cancel();
  /// Asks the review to stop without ending the job (shutdown).
  void requestStop() { stop_.request_stop(); }

  bool ended() const;
  /// When the job ended; meaningful only once ended().
  Clock::time_point endedAt() const;

  /// The logged events from index `from` on; when there are none yet, waits
  /// up to `wait` for one.
  std::vector<JobEvent> eventsFrom(std::size_t from, std::chrono::milliseconds wait) const;
  /// The last reported step again, with the time elapsed now: what a watcher
  /// is sent when nothing new happened for a while.
  JobEvent heartbeat() const;

 private:
  JobEvent progressEvent(const review::ProgressStep& step) const;
  /// Appends the ending event; false when the job had already ended. Holds `mutex_`.
  bool endWith(JobEvent event);

  const std::string id_;
  const Clock::time_point started_;
  std::stop_source stop_;
  mutable std::mutex mutex_;
  mutable std::condition_variable logged_;
  std::vector<JobEvent> events_;
  review::ProgressStep lastStep_;
  bool ended_ = false;
  Clock::time_point endedAt_{};
};

}  // namespace kestrelwood::jobs
