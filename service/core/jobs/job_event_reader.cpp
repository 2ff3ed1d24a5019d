#include "service/core/jobs/job_event_reader.hpp"

#include <algorithm>

namespace kestrelwood::jobs {

std::vector<JobEvent> JobEventReader::next(std::chrono::milliseconds wait) {
  if (ended_) return {};
  const auto now = ReviewJob::Clock::now();
  const auto untilHeartbeat =
      std::chrono::duration_cast<std::chrono::milliseconds>(lastSent_ + heartbeatGap_ - now);
  const auto waited = std::max(std::chrono::milliseconds(0), std::min(wait, untilHeartbeat));
  std::vector<JobEvent> events = job_->eventsFrom(nextIndex_, waited);
  if (events.empty() && ReviewJob::Clock::now() >= lastSent_ + heartbeatGap_) events.push_back(job_->heartbeat());
  else nextIndex_ += events.size();
  if (!events.empty()) lastSent_ = ReviewJob::Clock::now();
  ended_ = std::any_of(events.begin(), events.end(), [](const JobEvent& event) { return event.endsJob(); });
  return events;
}

}  // namespace kestrelwood::jobs
