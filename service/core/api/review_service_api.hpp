#pragma once
// The review service's six endpoints over the core: records read from JSON
// (a malformed record is a 400), repositories, reviews with the registered
// providers, and applies of the fixes this run produced.
#include <memory>
#include <string>
#include <vector>

#include "service/core/api/service_api.hpp"
#include "service/core/review/provider.hpp"

namespace kestrelwood::api {

/// The service with every provider it ships, in the order /providers lists them.
std::unique_ptr<ServiceApi> makeReviewServiceApi();
/// The service with the given providers; "auto" takes the first available
/// in `autoOrder` (empty: in listing order).
std::unique_ptr<ServiceApi> makeReviewServiceApi(std::vector<std::unique_ptr<review::Provider>> providers,
                                                 std::vector<std::string> autoOrder = {});

}  // namespace kestrelwood::api
