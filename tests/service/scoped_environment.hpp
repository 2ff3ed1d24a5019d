#pragma once
// Environment variables changed for one test and put back afterwards: the
// tools, linters and their stand-ins read PATH, HOME, TMPDIR and their own
// variables from the process environment. Tests run one at a time, so the
// process environment is theirs while they run.
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace kestrelwood::testing {

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  /// One variable set until the end of the scope.
  ScopedEnvironment(const std::string& name, const std::string& value) { set(name, value); }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
  }

 private:
  void remember(const std::string& name) {
    if (saved_.count(name)) return;
    const char* value = std::getenv(name.c_str());
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace kestrelwood::testing
