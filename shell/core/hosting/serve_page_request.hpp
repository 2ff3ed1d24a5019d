#pragma once
// Answers one request of the web view under the page origin from the page
// store. Pure apart from the fallback line written to `errorLog`.
#include <ostream>
#include <string_view>

#include "shell/core/hosting/page_store.hpp"
#include "shell/platform/platform.hpp"

namespace kestrelwood {

/// The page response for `url`: the stored file, or the entry document when
/// the path is not in the store (after one fallback line on `errorLog`).
/// Status 200 with exactly Content-Type, Content-Length and
/// Access-Control-Allow-Origin (the page origin). The request's method,
/// headers and body play no part.
platform::SchemeResponse servePageRequest(const PageStore& store, std::string_view url, std::ostream& errorLog);

}  // namespace kestrelwood
