#pragma once
// Names the page, the start-up script and the shell agree on.
#include <string_view>

namespace kestrelwood {

inline constexpr std::string_view kBridgeFunctionName = "__kestrelwoodPost";
/// `cmd` of every request for the built-in native services.
inline constexpr std::string_view kServiceCommandWord = "kestrelwoodNative";
inline constexpr std::string_view kModuleField = "module";
inline constexpr std::string_view kKeyField = "__bridgeKey";
/// `cmd` of the start-up script's load report; accepted and never answered.
inline constexpr std::string_view kDocumentLoadedCommand = "__documentLoaded";
/// The quoted literal in the start-up script that the key replaces.
inline constexpr std::string_view kKeyPlaceholderLiteral = "\"__KESTRELWOOD_BRIDGE_KEY__\"";

}  // namespace kestrelwood
