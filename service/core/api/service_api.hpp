#pragma once
// The service's endpoints as a transport-free call: the HTTP layer hands over
// method, path and body text, and sends back the status and JSON body.
#include <nlohmann/json.hpp>
#include <string>

namespace kestrelwood::api {

struct ApiResponse {
  int status = 200;
  nlohmann::json body;
};

/// Thread: `handle` is called from many request threads at once.
class ServiceApi {
 public:
  virtual ~ServiceApi() = default;
  /// `method` is "GET" or "POST", `target` the request path ("/review"),
  /// followed by '?' and the query as sent (percent-escapes kept) when the
  /// request has one; `body` the request body text (empty for a GET). An
  /// unknown path answers 404, a known path with the wrong method 405.
  virtual ApiResponse handle(const std::string& method, const std::string& target, const std::string& body) = 0;
};

}  // namespace kestrelwood::api
