#pragma once
// The origin the page runs under: the shell's own URL scheme with a fixed
// host, no port and no path.
#include <string_view>

namespace kestrelwood {

inline constexpr std::string_view kPageScheme = "kestrelwood";
inline constexpr std::string_view kPageHost = "localhost";
inline constexpr std::string_view kPageOrigin = "kestrelwood://localhost";
/// The window's first address: the origin with the root path.
inline constexpr std::string_view kEntryUrl = "kestrelwood://localhost/";

/// True when `documentUrl` lies under `origin`: the origin followed by the
/// end of the address, "/", "?" or "#". "kestrelwood://localhost.evil/" and
/// "kestrelwood://localhost:8080/" are not under "kestrelwood://localhost".
constexpr bool isUnderOrigin(std::string_view documentUrl, std::string_view origin = kPageOrigin) {
  if (!documentUrl.starts_with(origin)) return false;
  if (documentUrl.size() == origin.size()) return true;
  const char next = documentUrl[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

}  // namespace kestrelwood
