#include "service/core/settings/custom_pattern.hpp"

namespace kestrelwood::settings {

std::unique_ptr<const re2::RE2> compileCustomPattern(std::string_view pattern, std::string& problem) {
  if (pattern.empty()) {
    problem = "is empty";
    return nullptr;
  }
  if (pattern.size() > kMaxPatternLength) {
    problem = "is longer than " + std::to_string(kMaxPatternLength) + " characters";
    return nullptr;
  }
  re2::RE2::Options options;
  options.set_log_errors(false);
  options.set_max_mem(kPatternMemoryBytes);
  auto compiled = std::make_unique<const re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
  if (!compiled->ok()) {
    problem = "is not a regular expression RE2 accepts (" + compiled->error() + ")";
    return nullptr;
  }
  return compiled;
}

bool checkFixTemplate(const re2::RE2& pattern, std::string_view fix, std::string& problem) {
  std::string error;
  if (pattern.CheckRewriteString(re2::StringPiece(fix.data(), fix.size()), &error)) return true;
  if (error.ends_with('.')) error.pop_back();
  problem = "cannot be filled from the pattern (" + error + ")";
  return false;
}

}  // namespace kestrelwood::settings
