#pragma once
// The review service's six endpoints over the core: records read from JSON
// (a malformed record is a 400), repositories, reviews with the registered
// providers, and applies of the fixes this run produced.
#include <memory>

#include "service/core/api/service_api.hpp"

namespace kestrelwood::api {

std::unique_ptr<ServiceApi> makeReviewServiceApi();

}  // namespace kestrelwood::api
