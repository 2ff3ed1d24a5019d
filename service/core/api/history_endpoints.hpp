#pragma once
// The stored reviews over the API:
//   GET /reviews?repo_path=<folder>  {"reviews": [metadata, ...]}, newest first
//   GET /reviews/<id>                the stored ReviewResult with its metadata
// Metadata: id, started_at (ISO 8601 UTC), base_branch, target_branch,
// provider, summary, counts {high, medium, low}.
#include <optional>
#include <string>

#include "service/core/api/service_api.hpp"
#include "service/core/history/review_store.hpp"

namespace kestrelwood::api {

/// The answer to a history request; nullopt for any other request (POST
/// /reviews, /reviews/<id>/events, DELETE ...), which the other routes
/// take. `store` null: no review is stored, so none is found.
std::optional<ApiResponse> answerHistoryRequest(const history::ReviewStore* store, const std::string& method,
                                                const std::string& path, const std::string& query);

}  // namespace kestrelwood::api
