// Review jobs over HTTP, as the page uses them: POST /reviews, the event
// stream, DELETE, with the real service core on a real repository and a
// stand-in reviewer that waits for the test or for its stop.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "service/core/api/review_service_api.hpp"
#include "service/core/history/review_store.hpp"
#include "service/core/review_error.hpp"
#include "service/core/rules/local_provider.hpp"
#include "tests/service/git_fixture.hpp"
#include "tests/service/held_review.hpp"
#include "tests/service/security_group_samples.hpp"
#include "tests/service/server/event_stream_client.hpp"
#include "tests/service/server/server_fixture.hpp"

namespace kestrelwood::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

/// A reviewer that reports a model call, then waits until released (no
/// findings) or stopped (ending as a cancelled review does).
class HeldProvider final : public review::Provider {
 public:
  explicit HeldProvider(std::shared_ptr<HeldReview> state) : state_(std::move(state)) {}
  std::string type() const override { return "held"; }
  std::string name() const override { return "Held reviewer"; }
  bool available() const override { return true; }
  review::ProviderResult review(const review::ReviewInput& input) override {
    input.progress.report({"Model call", "1 of 1: main.tf", 0, 1});
    if (!state_->waitForRelease(input.stop)) throw review::cancelled();
    return {};
  }

 private:
  std::shared_ptr<HeldReview> state_;
};

/// "main" with a closed security group; the checked-out "feature" opens SSH;
/// the service with the offline rules and the held reviewer, on a free port.
struct JobsService {
  /// `reviewsFolder` empty: the service keeps no history (so two reviews of the same branches answer alike).
  explicit JobsService(http::ServerOptions options = {}, const std::string& reviewsFolder = history::defaultReviewsFolder()) {
    repo.write("main.tf", kClosedSecurityGroup);
    repo.commitAll("web");
    repo.git({"checkout", "-q", "-b", "feature"});
    repo.write("main.tf", kOpenSshSecurityGroup);
    repo.commitAll("ssh");
    std::vector<std::unique_ptr<review::Provider>> providers;
    providers.push_back(rules::makeLocalProvider());
    providers.push_back(std::make_unique<HeldProvider>(held));
    api = api::makeReviewServiceApi(std::move(providers), {}, reviewsFolder);
    server = std::make_unique<RunningServer>(*api, std::move(options));
    client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
  }
  ~JobsService() { held->release(); }

  json request(const std::string& provider) const {
    return {{"path", repo.top()}, {"base_branch", "main"}, {"target_branch", "feature"}, {"ai_provider", provider}};
  }
  std::pair<int, json> post(const std::string& path, const std::string& body) const {
    const auto result = client->Post(path, body, "application/json");
    if (!result) throw std::runtime_error("POST " + path + " got no answer");
    return {result->status, json::parse(result->body)};
  }
  std::pair<int, json> remove(const std::string& path) const {
    const auto result = client->Delete(path);
    if (!result) throw std::runtime_error("DELETE " + path + " got no answer");
    return {result->status, json::parse(result->body)};
  }
  std::string start(const json& body) const {
    const auto [status, answer] = post("/reviews", body.dump());
    EXPECT_EQ(status, 202) << answer.dump();
    return answer.value("id", "");
  }

  GitFixture repo;
  std::shared_ptr<HeldReview> held = std::make_shared<HeldReview>();
  std::unique_ptr<api::ServiceApi> api;
  std::unique_ptr<RunningServer> server;
  std::unique_ptr<httplib::Client> client;
};

std::vector<std::string> typesOf(const std::vector<ReceivedEvent>& events) {
  std::vector<std::string> types;
  for (const auto& event : events) types.push_back(event.type);
  return types;
}

TEST(ReviewJobsOverHttp, AJobStreamsItsStepsThenExactlyTheResultReviewAnswers) {
  JobsService service({}, "");
  const json request = service.request("local");
  const std::string id = service.start(request);
  ASSERT_FALSE(id.empty());

  EventStreamClient stream(service.server->port(), "/reviews/" + id + "/events");
  const auto events = stream.waitForEnd();
  EXPECT_EQ(stream.status(), 200);
  EXPECT_EQ(stream.contentType(), "text/event-stream");
  EXPECT_EQ(stream.cacheControl(), "no-cache");
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().type, "progress");
  EXPECT_LT(events.front().data["elapsed_ms"].get<long long>(), 1000);
  std::vector<std::string> stages;
  for (const auto& event : events)
    if (event.type == "progress") stages.push_back(event.data["stage"]);
  for (const char* stage : {"Starting the review", "Loading the change", "Running the rules"})
    EXPECT_NE(std::find(stages.begin(), stages.end(), stage), stages.end()) << stage;

  const auto [status, direct] = service.post("/review", request.dump());
  ASSERT_EQ(status, 200);
  EXPECT_EQ(events.back().type, "result");
  EXPECT_EQ(events.back().data, direct);
  const auto types = typesOf(events);
  EXPECT_EQ(std::count(types.begin(), types.end(), "result"), 1);

  // The ended job is still there for a late reader: the same log again.
  EventStreamClient late(service.server->port(), "/reviews/" + id + "/events");
  const auto replay = late.waitForEnd();
  ASSERT_GE(replay.size(), 3u);
  EXPECT_EQ(replay.front().data["stage"], "Starting the review");
  EXPECT_EQ(replay.back().data, direct);
  // And cancelling it now changes nothing.
  EXPECT_EQ(service.remove("/reviews/" + id), (std::pair<int, json>{200, {{"cancelled", false}}}));
}

TEST(ReviewJobsOverHttp, DeleteStopsASlowReviewAndEveryWatcherGetsThe499) {
  JobsService service;
  const std::string id = service.start(service.request("held"));
  EventStreamClient watcher(service.server->port(), "/reviews/" + id + "/events");
  // While the reviewer waits, heartbeats keep coming with the model call's step.
  const auto waiting = watcher.waitForEvents(5);
  ASSERT_EQ(waiting.size(), 5u);
  EXPECT_EQ(waiting.back().data["stage"], "Model call");
  EXPECT_EQ(waiting.back().data["detail"], "1 of 1: main.tf");
  EXPECT_GT(waiting.back().data["elapsed_ms"].get<long long>(), waiting[waiting.size() - 2].data["elapsed_ms"].get<long long>());

  EXPECT_EQ(service.remove("/reviews/" + id), (std::pair<int, json>{200, {{"cancelled", true}}}));
  const auto events = watcher.waitForEnd();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().type, "failed");
  EXPECT_EQ(events.back().data, (json{{"status", 499}, {"error", "The review was cancelled."}}));
  EXPECT_TRUE(service.held->waitForStop()) << "the reviewer was asked to stop";
  EXPECT_EQ(service.remove("/reviews/" + id), (std::pair<int, json>{200, {{"cancelled", false}}}));

  EventStreamClient late(service.server->port(), "/reviews/" + id + "/events");
  const auto replay = late.waitForEnd();
  EXPECT_EQ(typesOf(replay), (std::vector<std::string>{"progress", "progress", "progress", "progress", "failed"}));
}

TEST(ReviewJobsOverHttp, AWatcherThatLeavesDoesNotStopTheReview) {
  JobsService service;
  const std::string id = service.start(service.request("held"));
  {
    EventStreamClient leaving(service.server->port(), "/reviews/" + id + "/events",
                              [](const ReceivedEvent&) { return false; });
    EXPECT_EQ(leaving.waitForEnd().size(), 1u);
  }
  std::this_thread::sleep_for(2500ms);  // past a heartbeat, which meets the closed connection
  service.held->release();
  EventStreamClient next(service.server->port(), "/reviews/" + id + "/events");
  const auto events = next.waitForEnd();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().type, "result");
  EXPECT_EQ(events.back().data["suggestions"], json::array());
  // The server still answers, its threads not held by the dropped stream.
  EXPECT_EQ(service.client->Get("/health")->status, 200);
}

TEST(ReviewJobsOverHttp, RefusalsComeAsTheyDoForReview) {
  JobsService service;
  // Not a review request: refused before any job starts.
  const auto [badStatus, badBody] = service.post("/reviews", R"({"path": 3})");
  EXPECT_EQ(badStatus, 400);
  EXPECT_TRUE(badBody["error"].is_string());

  // A request /review refuses arrives as the job's failure, with the same words.
  json request = service.request("local");
  request["base_branch"] = "release";
  const auto [status, direct] = service.post("/review", request.dump());
  ASSERT_EQ(status, 400);
  EventStreamClient stream(service.server->port(), "/reviews/" + service.start(request) + "/events");
  const auto events = stream.waitForEnd();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().type, "failed");
  EXPECT_EQ(events.back().data, (json{{"status", 400}, {"error", direct["error"]}}));

  // Unknown ids: 404 with a sentence, for the stream and for DELETE.
  const std::string unknown = "/reviews/00000000000000000000000000000000";
  EventStreamClient none(service.server->port(), unknown + "/events");
  none.waitForEnd();
  EXPECT_EQ(none.status(), 404);
  const auto [deleteStatus, deleteBody] = service.remove(unknown);
  EXPECT_EQ(deleteStatus, 404);
  EXPECT_FALSE(deleteBody["error"].get<std::string>().empty());

  // A job's review is stored under the job's id.
  const std::string id = service.start(service.request("local"));
  EventStreamClient finished(service.server->port(), "/reviews/" + id + "/events");
  const auto result = finished.waitForEnd().back();
  ASSERT_EQ(result.type, "result");
  const auto stored = service.client->Get("/reviews/" + id);
  ASSERT_EQ(stored->status, 200);
  EXPECT_EQ(json::parse(stored->body)["summary"], result.data["summary"]);

  const auto health = service.client->Get("/health");
  EXPECT_EQ(json::parse(health->body)["features"], json::array({"jobs", "history", "dismiss"}));
}

TEST(ReviewJobsOverHttp, SettingsThatCannotBeReadEndTheJobWithTheirSentence) {
  JobsService service;
  // Uncommitted on the checked-out branch: the reviewed version holds it.
  service.repo.write(".kestrelwood.yml", "min_severity: [high]\n");
  const json refusal = {{"status", 400},
                        {"error", ".kestrelwood.yml, line 1: \"min_severity\" must be one of low, medium, high."}};
  const auto [status, direct] = service.post("/review", service.request("local").dump());
  EXPECT_EQ(status, 400);
  EXPECT_EQ(direct["error"], refusal["error"]);
  EventStreamClient stream(service.server->port(), "/reviews/" + service.start(service.request("held")) + "/events");
  const auto events = stream.waitForEnd();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().type, "failed");
  EXPECT_EQ(events.back().data, refusal);
}

TEST(ReviewJobsOverHttp, OpenStreamsCannotTakeTheThreadsTheOtherCallsNeed) {
  http::ServerOptions options;
  options.maxConnections = 4;  // so at most two streams
  JobsService service(options);
  const std::string path = "/reviews/" + service.start(service.request("held")) + "/events";
  EventStreamClient first(service.server->port(), path);
  EventStreamClient second(service.server->port(), path);
  first.waitForEvents(1);
  second.waitForEvents(1);
  EventStreamClient third(service.server->port(), path);
  third.waitForEnd();
  EXPECT_EQ(third.status(), 503);
  EXPECT_EQ(service.client->Get("/health")->status, 200);
  EXPECT_EQ(service.remove(path.substr(0, path.size() - 7)).first, 200);
  EXPECT_EQ(first.waitForEnd().back().type, "failed");
  EXPECT_EQ(second.waitForEnd().back().type, "failed");
}

TEST(ReviewJobsOverHttp, StoppingTheServiceWithAReviewRunningEndsPromptly) {
  JobsService service;
  const std::string id = service.start(service.request("held"));
  {
    EventStreamClient watcher(service.server->port(), "/reviews/" + id + "/events");
    watcher.waitForEvents(1);
    service.server.reset();  // the open stream ends with the server
    watcher.waitForEnd();
  }
  service.api.reset();  // the running review is stopped and its thread joined
  EXPECT_TRUE(service.held->waitForStop());
}

}  // namespace
}  // namespace kestrelwood::testing
