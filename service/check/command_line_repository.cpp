/*
 * Makes the folder absolute against the current directory and opens its working tree; if no
 * absolute path results, the folder is passed on as given.
 */
#include "service/check/command_line_repository.hpp"

#include <filesystem>
#include <system_error>

namespace kestrelwood::check {

repository::GitRepository openCommandLineRepository(const std::string& folder) {
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, ignored);
  return repository::GitRepository::openWorkTree(absolute.empty() ? folder : absolute.lexically_normal().string());
}

}  // namespace kestrelwood::check
