#include "service/providers/linters/ansible_lint_settings.hpp"

#include <yaml-cpp/yaml.h>

#include <array>

namespace kestrelwood::providers {
namespace {

constexpr std::array<std::string_view, 9> kSafeKeys = {
    "skip_list", "warn_list", "enable_list",       "exclude_paths",   "profile",
    "kinds",     "var_naming_pattern", "loop_var_prefix", "task_name_prefix",
};

}  // namespace

std::optional<std::string> safeAnsibleLintSettings(std::string_view text) {
  try {
    const YAML::Node settings = YAML::Load(std::string(text));
    if (!settings.IsMap()) return std::nullopt;
    YAML::Node safe(YAML::NodeType::Map);
    for (const auto key : kSafeKeys)
      if (const auto value = settings[std::string(key)]) safe[std::string(key)] = value;
    YAML::Emitter out;
    out << safe;
    if (!out.good()) return std::nullopt;
    return std::string(out.c_str()) + "\n";
  } catch (const YAML::Exception&) {
    return std::nullopt;
  }
}

}  // namespace kestrelwood::providers
