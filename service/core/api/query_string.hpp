#pragma once
// The query part of a request target ("/reviews?repo_path=%2Fhome%2Fme"),
// as the server hands it over undecoded.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrelwood::api {

/// `target` split at its first '?': the path and the raw query ("" when
/// there is none).
std::pair<std::string, std::string> splitTarget(const std::string& target);

/// The value of the first `name=` in `query` with its percent-escapes and
/// '+' (a space, as forms and URLSearchParams write it) decoded; nullopt
/// when the query has no such parameter. A '%' not followed by two hex
/// digits stands for itself.
std::optional<std::string> queryValue(std::string_view query, std::string_view name);

}  // namespace kestrelwood::api
