#include "service/core/review/whole_text_files.hpp"

#include <array>
#include <cctype>

#include "service/core/review/project_template.hpp"

namespace kestrelwood::review {
namespace {

/// The file name's extension in lower case ("" for none); a leading dot
/// starts no extension.
std::string_view extensionOf(std::string_view name, std::array<char, 16>& lowered) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > lowered.size()) return {};
  const auto extension = name.substr(dot);
  for (std::size_t i = 0; i < extension.size(); ++i)
    lowered[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(extension[i])));
  return {lowered.data(), extension.size()};
}

}  // namespace

bool isReadWhole(std::string_view path, std::string_view text) {
  if (text.starts_with("#!") || isTerraformFile(path)) return true;
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.starts_with('.')) return true;
  std::array<char, 16> lowered{};
  const auto extension = extensionOf(name, lowered);
  if (extension.empty()) return true;
  static constexpr std::array<std::string_view, 14> kWhole = {
      ".yml", ".yaml", ".sh", ".bash", ".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".tfvars", ".tf"};
  for (const auto whole : kWhole)
    if (extension == whole) return true;
  return false;
}

}  // namespace kestrelwood::review
