#pragma once
// The report written to standard error when the application cannot be built.
#include <exception>
#include <ostream>
#include <source_location>
#include <string>

namespace kestrelwood {

inline constexpr int kFatalExitStatus = 101;

/// A developer's description of `error`: its type and its message.
std::string debugDescription(const std::exception& error);

/// Two lines: the thread ("main") and the source position, then the fixed
/// sentence, ": " and the error's debug description.
void writeFatalReport(std::ostream& out, const std::exception& error, const std::source_location& where);

}  // namespace kestrelwood
