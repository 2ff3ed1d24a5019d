#include "service/core/api/review_service_api.hpp"

#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "service/core/api/provider_registry.hpp"
#include "service/core/api/records.hpp"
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
  ReviewServiceApi(std::vector<std::unique_ptr<review::Provider>> providers, std::vector<std::string> autoOrder)
      : providers_(std::move(providers), std::move(autoOrder)), runner_(providers_, fixes_) {}

  ApiResponse handle(const std::string& method, const std::string& path, const std::string& body) override {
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
    return {{"status", "ok"}, {"service", "kestrelwood-review"}, {"version", KESTRELWOOD_VERSION}};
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

  json review(const std::string& body) {
    const auto outcome = runner_.run(readReviewRequest(body));
    json suggestions = json::array();
    for (const auto& s : outcome.suggestions) {
      json entry = {{"severity", s.severity}, {"category", s.category}};
      if (!s.file.empty()) entry["file"] = s.file;
      if (s.line > 0) entry["line"] = s.line;
      entry["message"] = s.message;
      suggestions.push_back(std::move(entry));
    }
    return {{"summary", outcome.summary}, {"suggestions", suggestions}};
  }

  json applySuggestion(const std::string& body) {
    const auto request = readApplySuggestionRequest(body);
    const auto outcome =
        apply::applySuggestion({request.repoPath, request.filePath, request.lineNumber, request.suggestion}, fixes_);
    return {{"success", outcome.success}, {"message", outcome.message}};
  }

  ProviderRegistry providers_;
  apply::FixRegistry fixes_;
  ReviewRunner runner_;
};

}  // namespace

std::unique_ptr<ServiceApi> makeReviewServiceApi(std::vector<std::unique_ptr<review::Provider>> providers,
                                                 std::vector<std::string> autoOrder) {
  return std::make_unique<ReviewServiceApi>(std::move(providers), std::move(autoOrder));
}

std::unique_ptr<ServiceApi> makeReviewServiceApi() {
  std::vector<std::unique_ptr<review::Provider>> providers;
  providers.push_back(rules::makeLocalProvider());
  return makeReviewServiceApi(std::move(providers));
}

}  // namespace kestrelwood::api
