#pragma once
// The one error type of start-up: anything that keeps the application from
// being built. `main` catches it, writes the fatal report and exits with 101.
#include <stdexcept>

namespace kestrelwood {

class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kestrelwood
