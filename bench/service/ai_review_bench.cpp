// The service's own time in an AI review: everything but waiting for the
// model. One review of <repo> <base> <target> through the service's api
// (POST /review, as the HTTP layer hands it over) with an AI reviewer whose
// model answers at once: the change is loaded, split into prompts with its
// secrets masked, each answer (one finding per file shown) is read and
// checked, the offline secret findings are added, the suggestions built.
//
//   ai_review_bench [--budget TOKENS] [--calls N] <repo> <base> <target>
//
// Prints one JSON line: {"ms" (the whole handle() call), "modelMs" (inside
// the model client: answering, nearly nothing), "ownMs" (the difference),
// "calls", "promptBytes", "suggestions", "status"}.
#include <chrono>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "service/core/api/review_service_api.hpp"
#include "service/providers/model/ai_provider.hpp"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

struct Totals {
  std::mutex mutex;
  double modelMs = 0;
  int calls = 0;
  std::size_t promptBytes = 0;
};

/// Answers each prompt with one finding on the first added line of every
/// file it shows, the way a model answers: a JSON document in a fence.
class InstantModel : public kestrelwood::providers::ModelClient {
 public:
  explicit InstantModel(Totals& totals) : totals_(totals) {}

  std::string complete(const kestrelwood::providers::ModelRequest& request) override {
    const auto start = Clock::now();
    json findings = json::array();
    const std::string& content = request.content;
    for (std::size_t at = content.find("### File: "); at != std::string::npos; at = content.find("### File: ", at + 1)) {
      const auto nameStart = at + 10;
      const auto nameEnd = content.find_first_of(" \n", nameStart);
      const auto added = content.find(" + ", nameEnd);
      if (added == std::string::npos) break;
      const auto numberStart = content.rfind('\n', added) + 1;
      const int line = std::stoi(content.substr(numberStart, added - numberStart));
      findings.push_back({{"file", content.substr(nameStart, nameEnd - nameStart)}, {"start_line", line},
                          {"severity", "low"}, {"category", "maintainability"}, {"title", "Benchmark note"},
                          {"explanation", "A note on the first added line."}});
    }
    std::string answer = "```json\n" + json{{"summary", "Benchmark answer."}, {"findings", findings}}.dump() + "\n```";
    std::lock_guard lock(totals_.mutex);
    totals_.calls += 1;
    totals_.promptBytes += request.instructions.size() + request.content.size();
    totals_.modelMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return answer;
  }

 private:
  Totals& totals_;
};

}  // namespace

int main(int argc, char** argv) {
  kestrelwood::providers::AiProviderOptions options{"bench", "Benchmark model"};
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--budget" && i + 1 < argc) options.tokenBudget = std::stoul(argv[++i]);
    else if (argument == "--calls" && i + 1 < argc) options.maxCalls = std::stoi(argv[++i]);
    else positional.push_back(argument);
  }
  if (positional.size() != 3) {
    std::cerr << "usage: ai_review_bench [--budget TOKENS] [--calls N] <repo> <base> <target>\n";
    return 2;
  }

  Totals totals;
  std::vector<std::unique_ptr<kestrelwood::review::Provider>> providers;
  providers.push_back(kestrelwood::providers::makeAiProvider(
      options, [] { return kestrelwood::providers::Availability{true, ""}; }, std::make_unique<InstantModel>(totals)));
  const auto api = kestrelwood::api::makeReviewServiceApi(std::move(providers));
  const std::string request = json{{"path", positional[0]}, {"base_branch", positional[1]},
                                   {"target_branch", positional[2]}, {"ai_provider", "bench"}}
                                  .dump();
  const auto start = Clock::now();
  const auto response = api->handle("POST", "/review", request);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const auto suggestions = response.body.contains("suggestions") ? response.body["suggestions"].size() : 0;
  std::cout << json{{"ms", ms},           {"modelMs", totals.modelMs}, {"ownMs", ms - totals.modelMs},
                    {"calls", totals.calls}, {"promptBytes", totals.promptBytes}, {"suggestions", suggestions},
                    {"status", response.status}}
                   .dump()
            << "\n";
  return response.status == 200 ? 0 : 1;
}
