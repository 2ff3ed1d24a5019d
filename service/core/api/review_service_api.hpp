#pragma once
// The review service's endpoints over the core: records read from JSON
// (a malformed record is a 400), repositories, reviews with the registered
// providers, applies of the fixes this process produced or a stored review
// holds, the stored reviews, and dismissed findings.
#include <memory>
#include <string>
#include <vector>

#include "service/core/api/service_api.hpp"
#include "service/core/history/review_store.hpp"
#include "service/core/review/provider.hpp"

namespace kestrelwood::api {

/// The service with every provider it ships, in the order /providers lists
/// them, storing reviews in the default folder.
std::unique_ptr<ServiceApi> makeReviewServiceApi();
/// The service with the given providers; "auto" takes the first available
/// in `autoOrder` (empty: in listing order). Finished reviews are stored in
/// `reviewsFolder` (see review_store.hpp; empty: none are kept).
std::unique_ptr<ServiceApi> makeReviewServiceApi(std::vector<std::unique_ptr<review::Provider>> providers,
                                                 std::vector<std::string> autoOrder = {},
                                                 const std::string& reviewsFolder = history::defaultReviewsFolder());

}  // namespace kestrelwood::api
