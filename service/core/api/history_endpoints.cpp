/*
 * Answers GET requests for stored reviews, either with the list for one repository or with a
 * single review looked up by its id. The entry point matches method and path, returns nullopt for
 * what it does not handle, and turns the rest into a status with a JSON body. Both answers build
 * on the same metadata record, to which the single review adds its suggestions.
 */
#include "service/core/api/history_endpoints.hpp"

#include "service/core/api/query_string.hpp"
#include "service/core/api/result_record.hpp"
#include "service/core/repository/git_repository.hpp"
#include "service/core/review_error.hpp"

namespace kestrelwood::api {
namespace {

using nlohmann::json;

constexpr std::string_view kReviews = "/reviews";

json metadataRecord(const history::StoredReview& review) {
  const auto counts = review.counts();
  return {{"id", review.id},
          {"started_at", history::isoTimeUtc(review.startedAtMicros)},
          {"repo_path", review.repoPath},
          {"base_branch", review.baseBranch},
          {"target_branch", review.targetBranch},
          {"provider", review.provider},
          {"summary", review.summary},
          {"counts", {{"high", counts.high}, {"medium", counts.medium}, {"low", counts.low}}}};
}

json storedResultRecord(const history::StoredReview& review) {
  json record = metadataRecord(review);
  json suggestions = json::array();
  for (const auto& s : review.suggestions) {
    // The braces fill SuggestionFields by position, so their order must follow its declaration.
    // Its strings are references into the stored suggestion, which outlives the call.
    suggestions.push_back(suggestionRecord({s.severity, s.category, s.file, s.line, s.message, s.isNew, s.fingerprint}));
  }
  record["suggestions"] = std::move(suggestions);
  return record;
}

/// The top of the working tree that holds `folder`, as reviews are stored
/// under it; the folder as given (without a trailing '/') when it is no
/// repository now, so a list for a removed repository is simply empty.
std::string workTreeOf(std::string folder) {
  // When the folder cannot be opened, "/srv/app//" falls back to "/srv/app", while "/" alone stays
  // as it is.
  try {
    return repository::GitRepository::openWorkTree(folder).workTree();
  } catch (const review::ReviewError&) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
}

ApiResponse listReviews(const history::ReviewStore* store, const std::string& query) {
  const auto repoPath = queryValue(query, "repo_path");
  if (!repoPath || repoPath->empty()) {
    return {400, {{"error", "Say which repository's reviews to list: /reviews?repo_path=<folder>."}}};
  }
  json reviews = json::array();
  // Without a store the list stays empty and the answer is still 200.
  if (store) {
    for (const auto& review : store->list(workTreeOf(*repoPath))) reviews.push_back(metadataRecord(review));
  }
  return {200, {{"reviews", std::move(reviews)}}};
}

}  // namespace

std::optional<ApiResponse> answerHistoryRequest(const history::ReviewStore* store, const std::string& method,
                                                const std::string& path, const std::string& query) {
  if (method != "GET" || !path.starts_with(kReviews)) return std::nullopt;
  if (path == kReviews) return listReviews(store, query);
  // The path is longer than the prefix by now, so this index is valid; "/reviewsabc" is turned
  // away here.
  if (path[kReviews.size()] != '/') return std::nullopt;
  const std::string id = path.substr(kReviews.size() + 1);
  if (id.find('/') != std::string::npos) return std::nullopt;
  // find() checks the id's shape before it names any file.
  const auto review = store ? store->find(id) : std::nullopt;
  // A null store and an unknown id end in the same 404.
  if (!review) return ApiResponse{404, {{"error", "There is no stored review with this id."}}};
  return ApiResponse{200, storedResultRecord(*review)};
}

}  // namespace kestrelwood::api
