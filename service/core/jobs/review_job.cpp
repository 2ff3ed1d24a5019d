#include "service/core/jobs/review_job.hpp"

#include "service/core/review_error.hpp"

namespace kestrelwood::jobs {
namespace {

/// A model that streams reports many small steps; past this many events a
/// step replaces the last logged step instead of growing the log, so a job's
/// memory stays bounded however long it runs.
constexpr std::size_t kMaxLoggedEvents = 1000;

}  // namespace

ReviewJob::ReviewJob(std::string id) : id_(std::move(id)), started_(Clock::now()) {}

JobEvent ReviewJob::progressEvent(const review::ProgressStep& step) const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count();
  return {"progress",
          {{"stage", step.stage}, {"detail", step.detail}, {"done", step.done}, {"total", step.total}, {"elapsed_ms", elapsed}}};
}

void ReviewJob::report(const review::ProgressStep& step) {
  std::lock_guard lock(mutex_);
  if (ended_) return;
  lastStep_ = step;
  if (events_.size() >= kMaxLoggedEvents && !events_.back().endsJob()) {
    events_.back() = progressEvent(step);
  } else {
    events_.push_back(progressEvent(step));
  }
  logged_.notify_all();
}

bool ReviewJob::endWith(JobEvent event) {
  if (ended_) return false;
  ended_ = true;
  endedAt_ = Clock::now();
  events_.push_back(std::move(event));
  logged_.notify_all();
  return true;
}

void ReviewJob::succeed(nlohmann::json result) {
  std::lock_guard lock(mutex_);
  // A stop requested by shutdown, not by cancel(): the review may still
  // have finished, but its client is told what happened.
  if (stop_.stop_requested()) {
    endWith({"failed", {{"status", 499}, {"error", review::cancelled().what()}}});
    return;
  }
  endWith({"result", std::move(result)});
}

void ReviewJob::fail(int status, const std::string& error) {
  std::lock_guard lock(mutex_);
  endWith({"failed", {{"status", status}, {"error", error}}});
}

bool ReviewJob::cancel() {
  std::lock_guard lock(mutex_);
  if (ended_) return false;
  stop_.request_stop();
  return endWith({"failed", {{"status", 499}, {"error", review::cancelled().what()}}});
}

bool ReviewJob::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

ReviewJob::Clock::time_point ReviewJob::endedAt() const {
  std::lock_guard lock(mutex_);
  return endedAt_;
}

std::vector<JobEvent> ReviewJob::eventsFrom(std::size_t from, std::chrono::milliseconds wait) const {
  std::unique_lock lock(mutex_);
  logged_.wait_for(lock, wait, [&] { return events_.size() > from; });
  if (events_.size() <= from) return {};
  return {events_.begin() + static_cast<std::ptrdiff_t>(from), events_.end()};
}

JobEvent ReviewJob::heartbeat() const {
  std::lock_guard lock(mutex_);
  return progressEvent(lastStep_);
}

}  // namespace kestrelwood::jobs
