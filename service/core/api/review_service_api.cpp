#include "service/core/api/review_service_api.hpp"

#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "service/core/api/history_endpoints.hpp"
#include "service/core/api/provider_registry.hpp"
#include "service/core/api/query_string.hpp"
#include "service/core/api/records.hpp"
#include "service/core/api/result_record.hpp"
#include "service/core/api/review_history.hpp"
#include "service/core/api/review_runner.hpp"
#include "service/core/apply/apply_suggestion.hpp"
#include "service/core/apply/fix_registry.hpp"
#include "service/core/repository/branch_list.hpp"
#include "service/core/repository/repository_info.hpp"
#include "service/core/review_error.hpp"
#include "service/core/rules/local_provider.hpp"

namespace kestrelwood::api {
namespace {

using nlohmann::json;

json errorBody(const std::string& sentence) { return json{{"error", sentence}}; }

class ReviewServiceApi final : public ServiceApi {
 public:
  ReviewServiceApi(std::vector<std::unique_ptr<review::Provider>> providers, std::vector<std::string> autoOrder,
                   std::unique_ptr<history::ReviewStore> store)
      : providers_(std::move(providers), std::move(autoOrder)),
        history_(std::move(store)),
        runner_(providers_, fixes_, &history_) {}

  ApiResponse handle(const std::string& method, const std::string& target, const std::string& body) override {
    const auto [path, query] = splitTarget(target);
    if (auto answer = answerHistoryRequest(history_.store(), method, path, query)) return *answer;
    const auto route = routes().find(path);
    if (route == routes().end()) return {404, errorBody("Not found")};
    if (route->second.method != method) return {405, errorBody("Method not allowed: use " + route->second.method + ".")};
    try {
      return {200, (this->*route->second.handler)(body)};
    } catch (const review::ReviewError& error) {
      const int status = error.kind() == review::ErrorKind::ProviderFailure ? 500
                         : error.kind() == review::ErrorKind::Cancelled     ? 499
                                                                            : 400;
      // The page reads `error` of a failed review and `message` of a failed apply.
      json failure = errorBody(error.what());
      if (path == "/apply-suggestion") failure = {{"success", false}, {"message", error.what()}, {"error", error.what()}};
      return {status, failure};
    }
  }

 private:
  using Handler = json (ReviewServiceApi::*)(const std::string&);
  struct Route {
    std::string method;
    Handler handler;
  };
  static const std::map<std::string, Route>& routes() {
    static const std::map<std::string, Route> table = {
        {"/health", {"GET", &ReviewServiceApi::health}},
        {"/providers", {"GET", &ReviewServiceApi::providers}},
        {"/validate-repo", {"POST", &ReviewServiceApi::validateRepo}},
        {"/branches", {"POST", &ReviewServiceApi::branches}},
        {"/review", {"POST", &ReviewServiceApi::review}},
        {"/apply-suggestion", {"POST", &ReviewServiceApi::applySuggestion}},
    };
    return table;
  }

  json health(const std::string&) {
    json features = json::array();
    if (history_.store()) features.push_back("history");
    return {{"status", "ok"}, {"service", "kestrelwood-review"}, {"version", KESTRELWOOD_VERSION}, {"features", features}};
  }

  json providers(const std::string&) {
    json list = json::array();
    for (const auto& status : providers_.statuses()) {
      list.push_back({{"provider_type", status.type}, {"name", status.name}, {"available", status.available}});
    }
    const auto fallback = providers_.defaultProvider();
    return {{"providers", list}, {"default_provider", fallback ? json(*fallback) : json(nullptr)}};
  }

  json validateRepo(const std::string& body) {
    const auto info = repository::validateRepository(readPathRequest(body).path);
    return {{"path", info.path}, {"current_branch", info.currentBranch}, {"is_dirty", info.isDirty}};
  }

  json branches(const std::string& body) {
    json list = json::array();
    for (const auto& branch : repository::listBranches(readPathRequest(body).path)) {
      list.push_back({{"name", branch.name}, {"is_current", branch.isCurrent}});
    }
    return list;
  }

  json review(const std::string& body) { return reviewResultRecord(runner_.run(readReviewRequest(body))); }

  json applySuggestion(const std::string& body) {
    const auto request = readApplySuggestionRequest(body);
    history_.restoreFixes(request.repoPath, fixes_);  // a stored review's fixes, after a restart
    const auto outcome =
        apply::applySuggestion({request.repoPath, request.filePath, request.lineNumber, request.suggestion}, fixes_);
    return {{"success", outcome.success}, {"message", outcome.message}};
  }

  ProviderRegistry providers_;
  apply::FixRegistry fixes_;
  ReviewHistory history_;
  ReviewRunner runner_;
};

}  // namespace

std::unique_ptr<ServiceApi> makeReviewServiceApi(std::vector<std::unique_ptr<review::Provider>> providers,
                                                 std::vector<std::string> autoOrder, const std::string& reviewsFolder) {
  auto store = reviewsFolder.empty() ? nullptr : std::make_unique<history::ReviewStore>(reviewsFolder);
  return std::make_unique<ReviewServiceApi>(std::move(providers), std::move(autoOrder), std::move(store));
}

std::unique_ptr<ServiceApi> makeReviewServiceApi() {
  std::vector<std::unique_ptr<review::Provider>> providers;
  providers.push_back(rules::makeLocalProvider());
  return makeReviewServiceApi(std::move(providers));
}

}  // namespace kestrelwood::api
