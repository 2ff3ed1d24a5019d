/*
 * Reads the process name from the C library when built with glibc on Linux, and otherwise gives an
 * empty string.
 */
#include "shell/core/menu/running_app_name.hpp"

#if defined(__linux__)
#include <errno.h>  // program_invocation_short_name (GNU)
#endif

namespace kestrelwood {

std::string runningApplicationName() {
#if defined(__linux__) && defined(__GLIBC__)
  return program_invocation_short_name ? std::string(program_invocation_short_name) : std::string();
#else
  return {};
#endif
}

}  // namespace kestrelwood
