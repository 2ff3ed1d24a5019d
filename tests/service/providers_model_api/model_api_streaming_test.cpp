// Every model API's client asks for a streamed answer: pieces cut anywhere
// read as the whole answer, the watcher hears how much has been written as
// it arrives, and a stop ends a call that is still waiting for the model.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "service/core/review_error.hpp"
#include "tests/service/providers_model_api/api_under_test.hpp"
#include "tests/service/providers_model_api/model_api_server.hpp"

namespace kestrelwood::testing {
namespace {

using namespace std::chrono_literals;
using providers::ModelRequest;
using Clock = std::chrono::steady_clock;

const std::string kAnswer = R"({"summary":"One open port.","findings":[{"file":"main.tf","line":8,"severity":"high",)"
                            R"("title":"SSH open to the world — ünïcode kept"}]})";

ModelRequest request(std::function<void(const std::string&)> activity = {}, std::stop_token stop = {}) {
  return {"Review the change and answer with JSON.", "### File: main.tf\n@@ -1,1 +1,2 @@\n1   a\n2 + b\n",
          Clock::now() + 20s, 1000, std::move(activity), std::move(stop)};
}

/// `text` in pieces of `size` bytes (so a piece may end inside a character).
std::vector<std::string> cut(const std::string& text, std::size_t size) {
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < text.size(); at += size) pieces.push_back(text.substr(at, size));
  return pieces;
}

/// The stream's bytes cut again, across line and event boundaries.
std::vector<std::string> recut(const std::vector<std::string>& stream, std::size_t size) {
  std::string all;
  for (const auto& piece : stream) all += piece;
  return cut(all, size);
}

class ModelApiStreaming : public ::testing::TestWithParam<ApiUnderTest> {
 protected:
  std::unique_ptr<providers::ModelClient> client() const {
    return GetParam().make(server_.url(), GetParam().usesKey ? "sk-test-9f8e7d6c5b4a39281706" : "");
  }
  ModelApiServer server_;
};

TEST_P(ModelApiStreaming, AStreamedAnswerReadsWholeAndItsGrowthIsReported) {
  const auto api = GetParam();
  ScriptedAnswer streamed;
  streamed.streamed = recut(api.streamHolding(cut(kAnswer, 7)), 13);
  streamed.pause = 2ms;
  server_.script(api.path, streamed);

  std::mutex mutex;
  std::vector<std::string> heard;
  const std::string answer = client()->complete(request([&](const std::string& detail) {
    std::lock_guard lock(mutex);
    heard.push_back(detail);
  }));
  EXPECT_EQ(answer, kAnswer);
  ASSERT_FALSE(heard.empty());
  EXPECT_TRUE(heard.front().starts_with("Writing the answer, ")) << heard.front();
  EXPECT_TRUE(heard.back().ends_with(" characters")) << heard.back();

  const auto sent = nlohmann::json::parse(server_.requests().back().body);
  EXPECT_EQ(sent["stream"], true);

  // A server that answers the streamed request in one document is read as before.
  server_.script(api.path, ScriptedAnswer{200, api.answerHolding(kAnswer)});
  EXPECT_EQ(client()->complete(request()), kAnswer);
}

TEST_P(ModelApiStreaming, AStopEndsACallStillWaitingForTheModel) {
  ScriptedAnswer silent;
  silent.hang = true;
  server_.script(GetParam().path, silent);
  std::stop_source stop;
  std::thread stopper([&] {
    while (server_.requests().empty()) std::this_thread::sleep_for(5ms);
    stop.request_stop();
  });
  try {
    client()->complete(request({}, stop.get_token()));
    ADD_FAILURE() << "the call answered";
  } catch (const review::ReviewError& error) {
    EXPECT_EQ(error.kind(), review::ErrorKind::Cancelled);
    EXPECT_STREQ(error.what(), "The review was cancelled.");
  }
  stopper.join();
}

INSTANTIATE_TEST_SUITE_P(EachApi, ModelApiStreaming,
                         ::testing::Values(ollamaUnderTest(), openAiUnderTest(), anthropicUnderTest()),
                         [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace kestrelwood::testing
