#pragma once
// The service's endpoints as a transport-free call: the HTTP layer hands over
// method, path and body text, and sends back the status and JSON body.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "service/core/jobs/review_job.hpp"

namespace kestrelwood::api {

struct ApiResponse {
  int status = 200;
  nlohmann::json body;
};

/// Thread: `handle` is called from many request threads at once.
class ServiceApi {
 public:
  virtual ~ServiceApi() = default;
  /// `method` is "GET", "POST" or "DELETE", `target` the request path ("/review"),
  /// followed by '?' and the query as sent (percent-escapes kept) when the
  /// request has one; `body` the request body text (empty for a GET). An
  /// unknown path answers 404, a known path with the wrong method 405.
  virtual ApiResponse handle(const std::string& method, const std::string& target, const std::string& body) = 0;

  /// The review job with `id`, whose events the transport streams; null for
  /// an unknown id or a service without jobs.
  virtual std::shared_ptr<const jobs::ReviewJob> findJob(const std::string& id) {
    static_cast<void>(id);
    return nullptr;
  }
};

}  // namespace kestrelwood::api
