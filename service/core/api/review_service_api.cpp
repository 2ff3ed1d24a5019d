#include "service/core/api/review_service_api.hpp"

#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "service/core/api/dismissal_endpoints.hpp"
#include "service/core/api/history_endpoints.hpp"
#include "service/core/api/provider_registry.hpp"
#include "service/core/api/query_string.hpp"
#include "service/core/api/records.hpp"
#include "service/core/api/result_record.hpp"
#include "service/core/api/review_history.hpp"
#include "service/core/api/review_runner.hpp"
#include "service/core/apply/apply_suggestion.hpp"
#include "service/core/apply/fix_registry.hpp"
#include "service/core/dismissals/dismissal_store.hpp"
#include "service/core/jobs/job_table.hpp"
#include "service/core/repository/branch_list.hpp"
#include "service/core/repository/repository_info.hpp"
#include "service/core/review_error.hpp"
#include "service/core/rules/local_provider.hpp"

namespace kestrelwood::api {
namespace {

using nlohmann::json;

constexpr const char* kUnknownJob = "There is no review with this id: it may have ended more than an hour ago.";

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
    if (path == "/reviews" || path.starts_with("/reviews/")) return handleJobs(method, path, body);
    const auto route = routes().find(path);
    if (route == routes().end()) return {404, errorBody("Not found")};
    if (route->second.method != method) return {405, errorBody("Method not allowed: use " + route->second.method + ".")};
    try {
      return {200, (this->*route->second.handler)(body)};
    } catch (const review::ReviewError& error) {
      const int status = review::statusOf(error.kind());
      // The page reads `error` of a failed review and `message` of a failed apply.
      json failure = errorBody(error.what());
      if (path == "/apply-suggestion") failure = {{"success", false}, {"message", error.what()}, {"error", error.what()}};
      return {status, failure};
    } catch (const dismissals::DismissalFileError& error) {
      return {500, errorBody(error.what())};
    }
  }

  std::shared_ptr<const jobs::ReviewJob> findJob(const std::string& id) override { return jobs_.find(id); }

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
        {"/dismiss", {"POST", &ReviewServiceApi::dismiss}},
        {"/undismiss", {"POST", &ReviewServiceApi::undismiss}},
    };
    return table;
  }

  json health(const std::string&) {
    // What the service offers beyond the page's first endpoints; the page
    // takes the newer roads only when their word is listed.
    json features = json::array({"jobs"});
    if (history_.store()) features.push_back("history");
    features.push_back("dismiss");
    return {{"status", "ok"}, {"service", "kestrelwood-review"}, {"version", KESTRELWOOD_VERSION}, {"features", features}};
  }

  /// POST /reviews starts a review job; DELETE /reviews/<id> cancels one.
  /// (The events of /reviews/<id>/events are streamed by the transport.)
  ApiResponse handleJobs(const std::string& method, const std::string& path, const std::string& body) {
    if (path == "/reviews") {
      if (method != "POST") return {405, errorBody("Method not allowed: use POST.")};
      return startJob(body);
    }
    const std::string id = path.substr(std::string_view("/reviews/").size());
    if (id.empty() || id.find('/') != std::string::npos) return {404, errorBody("Not found")};
    if (method != "DELETE") return {405, errorBody("Method not allowed: use GET or DELETE.")};
    const auto job = jobs_.find(id);
    if (!job) return {404, errorBody(kUnknownJob)};
    return {200, {{"cancelled", job->cancel()}}};
  }

  ApiResponse startJob(const std::string& body) {
    ReviewRequest request;
    try {
      request = readReviewRequest(body);
    } catch (const review::ReviewError& error) {
      return {400, errorBody(error.what())};
    }
    // The job's id is also the id its finished review is stored under.
    const auto job = jobs_.start([this, request](const std::string& id, review::ReviewProgress& progress, std::stop_token stop) {
      return reviewResultRecord(runner_.run(request, id, progress, stop));
    });
    if (!job) return {503, errorBody("Too many reviews are running: wait for one to end, or cancel one.")};
    return {202, {{"id", job->id()}}};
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

  json dismiss(const std::string& body) { return dismissFinding(body, history_.store()); }
  json undismiss(const std::string& body) { return undismissFinding(body); }

  ProviderRegistry providers_;
  apply::FixRegistry fixes_;
  ReviewHistory history_;
  ReviewRunner runner_;
  // Last: its destructor stops and joins the reviews, which use the members above.
  jobs::JobTable jobs_;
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
