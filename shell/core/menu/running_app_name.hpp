#pragma once
#include <string>

namespace kestrelwood {

/// The name the system reports for the running process (on Linux the short
/// invocation name); empty when it reports none.
std::string runningApplicationName();

}  // namespace kestrelwood
