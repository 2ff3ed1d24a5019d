#include "service/core/jobs/job_table.hpp"

#include <algorithm>
#include <exception>
#include <vector>

#include "service/core/jobs/job_id.hpp"
#include "service/core/review_error.hpp"

namespace kestrelwood::jobs {
namespace {

void runJob(ReviewJob& job, const JobWork& work) {
  try {
    job.succeed(work(job.id(), job, job.stopToken()));
  } catch (const review::ReviewError& error) {
    job.fail(review::statusOf(error.kind()), error.what());
  } catch (const std::exception& error) {
    job.fail(500, std::string("Internal error: ") + error.what());
  } catch (...) {
    job.fail(500, "Internal error: unexpected failure");
  }
}

}  // namespace

JobTable::~JobTable() {
  std::lock_guard lock(mutex_);
  for (auto& [id, entry] : entries_) entry.job->requestStop();
  for (auto& [id, entry] : entries_)
    if (entry.thread.joinable()) entry.thread.join();
}

std::shared_ptr<ReviewJob> JobTable::start(JobWork work) {
  std::lock_guard lock(mutex_);
  tidy();
  const auto running = std::count_if(entries_.begin(), entries_.end(), [](const auto& item) { return !*item.second.threadDone; });
  if (static_cast<std::size_t>(running) >= limits_.running) return nullptr;

  std::string id = newJobId();
  while (entries_.contains(id)) id = newJobId();
  auto job = std::make_shared<ReviewJob>(id);
  // Logged before the id is handed out: a watcher sees an event at once,
  // even while the review is still choosing its provider.
  job->report({"Starting the review", ""});
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([job, done, work = std::move(work)] {
    runJob(*job, work);
    *done = true;
  });
  entries_.emplace(id, Entry{job, std::move(thread), done});
  return job;
}

std::shared_ptr<ReviewJob> JobTable::find(const std::string& id) const {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(id);
  if (found == entries_.end()) return nullptr;
  if (found->second.job->ended() && ReviewJob::Clock::now() - found->second.job->endedAt() > limits_.keptFor) return nullptr;
  return found->second.job;
}

void JobTable::tidy() {
  const auto now = ReviewJob::Clock::now();
  std::vector<std::pair<ReviewJob::Clock::time_point, std::string>> ended;
  for (auto& [id, entry] : entries_) {
    if (*entry.threadDone && entry.thread.joinable()) entry.thread.join();
    if (!entry.thread.joinable() && entry.job->ended()) ended.emplace_back(entry.job->endedAt(), id);
  }
  std::sort(ended.begin(), ended.end());
  const std::size_t overLimit = ended.size() > limits_.endedKept ? ended.size() - limits_.endedKept : 0;
  for (std::size_t i = 0; i < ended.size(); ++i) {
    if (i < overLimit || now - ended[i].first > limits_.keptFor) entries_.erase(ended[i].second);
  }
}

}  // namespace kestrelwood::jobs
