// Review jobs as their watchers see them, with stand-in reviews that wait
// for the test (or for their stop) instead of a clock.
#include "service/core/jobs/job_table.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "service/core/jobs/job_event_reader.hpp"
#include "service/core/review_error.hpp"
#include "tests/service/held_review.hpp"

namespace kestrelwood::jobs {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

/// A review that reports one step, then waits until the test releases it
/// (answering {"done": true}) or its stop is requested.
struct HeldWork : testing::HeldReview {
  JobWork work() {
    return [this](const std::string&, review::ReviewProgress& progress, std::stop_token stop) -> json {
      // This report becomes the second entry of the job's log, at index 1 after "Starting the
      // review". The tests that poll `eventsFrom(1, 1s)` are waiting for exactly this step.
      progress.report({"Model call", "1 of 1: main.tf", 0, 1});
      // A false return means the stop came before the release. Throwing the cancelled error,
      // rather than answering, is how a review that honours its stop ends.
      if (!waitForRelease(stop)) throw review::cancelled();
      return {{"done", true}};
    };
  }
};

/// Reads `job` until its ending event (a safety limit, not a measured time).
std::vector<JobEvent> readToEnd(std::shared_ptr<const ReviewJob> job, std::chrono::milliseconds heartbeat = kHeartbeatGap) {
  JobEventReader reader(std::move(job), heartbeat);
  std::vector<JobEvent> events;
  // At most 200 rounds of up to 100 ms, about 20 seconds. A job that never ends gives back a log
  // without an ending event, so the caller's check of the last event fails instead of the test
  // hanging.
  for (int round = 0; round < 200 && !reader.ended(); ++round) {
    auto batch = reader.next(100ms);
    events.insert(events.end(), batch.begin(), batch.end());
  }
  return events;
}

std::vector<std::string> stagesOf(const std::vector<JobEvent>& events) {
  std::vector<std::string> stages;
  // A progress event is named by its stage and any other by its type, so one list shows the steps
  // and the ending together.
  for (const auto& event : events) stages.push_back(event.type == "progress" ? event.data["stage"].get<std::string>() : event.type);
  return stages;
}

TEST(ReviewJobs, ALateReaderGetsTheWholeLogThenTheLiveEvents) {
  JobTable table;
  HeldWork review;
  const auto job = table.start(review.work());
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(table.find(job->id()), job);

  // The first event is there before start() returned.
  const auto first = job->eventsFrom(0, 0ms);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0].type, "progress");
  EXPECT_EQ(first[0].data["stage"], "Starting the review");

  // A reader that comes once the review waits sees both steps, then the result as it happens.
  while (job->eventsFrom(1, 1s).empty()) {
  }
  JobEventReader late(job);
  // With a zero wait the reader can give only what is already logged, so both steps must come from
  // the log and not from live delivery.
  EXPECT_EQ(stagesOf(late.next(0ms)), (std::vector<std::string>{"Starting the review", "Model call"}));
  review.release();
  const auto rest = late.next(10s);
  // The reader keeps its place: the two steps it already gave must not come again.
  ASSERT_EQ(stagesOf(rest), std::vector<std::string>{"result"});
  EXPECT_TRUE(late.ended());
  EXPECT_EQ(rest[0].data, (json{{"done", true}}));

  const auto replay = readToEnd(job);
  EXPECT_EQ(stagesOf(replay), (std::vector<std::string>{"Starting the review", "Model call", "result"}));
  const auto& step = replay[1].data;
  // The elapsed time varies, so it is copied from the event itself. Comparing whole objects still
  // fixes the other values and shows that the event has no further key.
  EXPECT_EQ(step, (json{{"stage", "Model call"}, {"detail", "1 of 1: main.tf"}, {"done", 0}, {"total", 1},
                        {"elapsed_ms", step["elapsed_ms"]}}));
  EXPECT_FALSE(job->cancel()) << "an ended job is not cancelled";
}

TEST(ReviewJobs, AQuietReviewGetsHeartbeatsWithTheLastStepAndFreshTime) {
  JobTable table;
  HeldWork review;
  const auto job = table.start(review.work());
  JobEventReader reader(job, 50ms);
  std::vector<JobEvent> seen;
  // Five events are the two logged steps and at least three heartbeats; the last batch may bring
  // more.
  while (seen.size() < 5) {
    auto batch = reader.next(1s);
    seen.insert(seen.end(), batch.begin(), batch.end());
  }
  review.release();
  // After the two logged steps, repeats of the last one, later each time.
  for (std::size_t i = 2; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].data["stage"], "Model call");
    EXPECT_EQ(seen[i].data["detail"], "1 of 1: main.tf");
    // At i = 2 the first heartbeat is compared with the logged step itself, so a heartbeat that
    // merely copied the step's time would fail.
    EXPECT_GT(seen[i].data["elapsed_ms"].get<long long>(), seen[i - 1].data["elapsed_ms"].get<long long>());
  }
  EXPECT_EQ(job->eventsFrom(0, 0ms).size(), 2u) << "heartbeats are not logged";
}

TEST(ReviewJobs, CancelStopsTheReviewEndsTheLogAtOnceAndKeepsNoResult) {
  JobTable table;
  HeldWork review;
  const auto job = table.start(review.work());
  while (job->eventsFrom(1, 1s).empty()) {
  }
  EXPECT_TRUE(job->cancel());
  EXPECT_FALSE(job->cancel()) << "a second cancel changes nothing";
  const auto events = readToEnd(job);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().type, "failed");
  EXPECT_EQ(events.back().data, (json{{"status", 499}, {"error", "The review was cancelled."}}));
  // The log ends without waiting for the work, so this checks separately that the stop reached the
  // review.
  EXPECT_TRUE(review.waitForStop());

  // A review that ignores its stop and answers anyway adds nothing.
  const auto stubborn = table.start([](const std::string&, review::ReviewProgress&, std::stop_token) -> json {
    std::this_thread::sleep_for(50ms);
    return {{"suggestions", json::array({"partial"})}};
  });
  stubborn->cancel();
  // Longer than the review's own 50 ms, so its late answer has had time to arrive before the log
  // is read. Without the pause the check could pass with no answer there to drop.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(stagesOf(stubborn->eventsFrom(0, 0ms)), (std::vector<std::string>{"Starting the review", "failed"}));
}

TEST(ReviewJobs, FailuresEndTheJobWithTheStatusTheReviewEndpointAnswers) {
  const struct {
    std::function<void()> fail;
    json expected;
  } cases[] = {
      {[] { throw review::badRequest("Branch 'nope' does not exist."); },
       {{"status", 400}, {"error", "Branch 'nope' does not exist."}}},
      {[] { throw review::ReviewError(review::ErrorKind::NothingToReview, "No changes."); },
       {{"status", 400}, {"error", "No changes."}}},
      {[] { throw review::ReviewError(review::ErrorKind::ProviderFailure, "Ollama is not running."); },
       {{"status", 500}, {"error", "Ollama is not running."}}},
      {[] { throw std::runtime_error("disk on fire"); }, {{"status", 500}, {"error", "Internal error: disk on fire"}}},
  };
  JobTable table;
  for (const auto& row : cases) {
    const auto job = table.start([&row](const std::string&, review::ReviewProgress&, std::stop_token) -> json {
      row.fail();
      return {};
    });
    // Reading to the end also keeps the rows apart: the job has failed before the next one starts.
    const auto events = readToEnd(job);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().type, "failed");
    EXPECT_EQ(events.back().data, row.expected);
  }
}

TEST(ReviewJobs, IdsAreRandomAndTheTableKeepsOnlyTheNewestEndedJobs) {
  // Six jobs run one after another. When the sixth starts, five have ended, two more than the
  // limit of three, so the first must be gone by then.
  JobTable table({.endedKept = 3});
  std::vector<std::string> ids;
  for (int i = 0; i < 6; ++i) {
    const auto job = table.start([](const std::string&, review::ReviewProgress&, std::stop_token) -> json { return {{"ok", true}}; });
    ASSERT_NE(job, nullptr);
    // Only an ended job counts towards the limit, so each one is read to its end before the next
    // start tidies the table.
    readToEnd(job);
    ids.push_back(job->id());
  }
  for (const auto& id : ids) EXPECT_TRUE(id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos) << id;
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  // Tidied on each start: the first jobs are gone, the newest are found.
  EXPECT_EQ(table.find(ids.front()), nullptr);
  EXPECT_NE(table.find(ids.back()), nullptr);
  // A well-formed id that was never handed out is answered with null, just like one that was
  // tidied away.
  EXPECT_EQ(table.find("0123456789abcdef0123456789abcdef"), nullptr);

}

TEST(ReviewJobs, NoJobStartsPastTheRunningLimit) {
  JobTable table({.endedKept = 3, .keptFor = std::chrono::hours(1), .running = 2});
  HeldWork first, second;
  ASSERT_NE(table.start(first.work()), nullptr);
  ASSERT_NE(table.start(second.work()), nullptr);
  // Both places are taken by reviews still waiting for their release, so the third start is
  // refused with null instead of being queued.
  EXPECT_EQ(table.start(first.work()), nullptr);
  first.release();
  second.release();
}

TEST(ReviewJobs, DestroyingTheTableStopsRunningReviewsAndWaitsForThem) {
  HeldWork review;
  // Declared outside the block so that the job, and with it the log, can still be read after the
  // table is gone.
  std::shared_ptr<ReviewJob> job;
  {
    JobTable table;
    job = table.start(review.work());
    // Waits until the review has reported its step, so the table is destroyed while a review is
    // really running.
    while (job->eventsFrom(1, 1s).empty()) {
    }
  }
  EXPECT_TRUE(review.waitForStop());
  EXPECT_EQ(job->eventsFrom(0, 0ms).back().data["status"], 499);
}

}  // namespace
}  // namespace kestrelwood::jobs
