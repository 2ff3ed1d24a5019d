#pragma once
// The review jobs of one service: each runs on its own thread, is found by
// its random id, and stays readable for a while after it ended. Memory is
// bounded: ended jobs are dropped after `keptFor` or when more than
// `endedKept` have ended, and at most `running` reviews run at once.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <thread>

#include "service/core/jobs/review_job.hpp"

namespace kestrelwood::jobs {

struct JobLimits {
  std::size_t endedKept = 100;
  std::chrono::milliseconds keptFor = std::chrono::hours(1);
  std::size_t running = 16;
};

/// The review a job runs, given the job's id: its result record, or a throw.
/// A ReviewError ends the job as failed with the status of its kind;
/// anything else as 500.
using JobWork =
    std::function<nlohmann::json(const std::string& id, review::ReviewProgress& progress, std::stop_token stop)>;

/// Thread: every member may be called from any thread. The destructor asks
/// every running review to stop and waits for their threads.
class JobTable {
 public:
  explicit JobTable(JobLimits limits = {}) : limits_(limits) {}
  ~JobTable();
  JobTable(const JobTable&) = delete;
  JobTable& operator=(const JobTable&) = delete;

  /// Starts `work` on its own thread; its first progress event is logged
  /// before this returns. Null when `limits.running` reviews run already.
  std::shared_ptr<ReviewJob> start(JobWork work);
  /// The job with `id`, or null when there is none (never was, or dropped).
  std::shared_ptr<ReviewJob> find(const std::string& id) const;

 private:
  struct Entry {
    std::shared_ptr<ReviewJob> job;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> threadDone;
  };
  /// Joins the threads that are done and drops the ended jobs past the limits. Holds `mutex_`.
  void tidy();

  JobLimits limits_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

}  // namespace kestrelwood::jobs
