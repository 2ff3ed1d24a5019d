#pragma once
// The fixed texts a refused request is answered with on its error id.
#include <string_view>

namespace kestrelwood::refusal {

inline constexpr std::string_view kUnknownModule = "This native module is not available to the page.";
inline constexpr std::string_view kRefusedCommand = "This native command is not allowed.";
inline constexpr std::string_view kMalformedMessage = "The native command's message is malformed.";
inline constexpr std::string_view kForeignOrigin = "Only the application's own pages may use the native bridge.";
inline constexpr std::string_view kNotAServiceRequest = "The native bridge answers only requests for its built-in services.";
inline constexpr std::string_view kBusy = "The native bridge cannot start the command now.";

}  // namespace kestrelwood::refusal
