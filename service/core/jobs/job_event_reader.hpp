#pragma once
// One watcher's way through a job's events: everything logged so far, then
// the live events as they come, with a heartbeat (the last step again, with
// the time elapsed now) whenever nothing came for a while, so that the
// watcher can tell a slow review from a stuck connection.
#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "service/core/jobs/review_job.hpp"

namespace kestrelwood::jobs {

inline constexpr std::chrono::milliseconds kHeartbeatGap{2000};

/// Thread: one reader per watcher, used from one thread.
class JobEventReader {
 public:
  explicit JobEventReader(std::shared_ptr<const ReviewJob> job, std::chrono::milliseconds heartbeatGap = kHeartbeatGap)
      : job_(std::move(job)), heartbeatGap_(heartbeatGap), lastSent_(ReviewJob::Clock::now()) {}

  /// The events not yet read, or a heartbeat when none came for the gap;
  /// empty when `wait` passed without either, or once the ending event was read.
  std::vector<JobEvent> next(std::chrono::milliseconds wait);
  /// Whether the ending event ("result" or "failed") has been read.
  bool ended() const { return ended_; }

 private:
  std::shared_ptr<const ReviewJob> job_;
  std::chrono::milliseconds heartbeatGap_;
  ReviewJob::Clock::time_point lastSent_;
  std::size_t nextIndex_ = 0;
  bool ended_ = false;
};

}  // namespace kestrelwood::jobs
