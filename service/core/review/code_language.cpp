#include "service/core/review/code_language.hpp"

#include <map>

namespace kestrelwood::review {

std::string codeLanguageOf(std::string_view path) {
  const auto dot = path.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  static const std::map<std::string_view, std::string_view> languages = {
      {"tf", "hcl"},   {"hcl", "hcl"},     {"yml", "yaml"}, {"yaml", "yaml"}, {"py", "python"}, {"js", "javascript"},
      {"ts", "typescript"}, {"tsx", "tsx"}, {"go", "go"},   {"rs", "rust"},   {"java", "java"}, {"c", "c"},
      {"h", "c"},      {"cpp", "cpp"},     {"cc", "cpp"},   {"hpp", "cpp"},   {"sh", "bash"},   {"json", "json"},
      {"rb", "ruby"},  {"php", "php"},     {"cs", "csharp"}, {"kt", "kotlin"}, {"swift", "swift"}, {"sql", "sql"}};
  const auto found = languages.find(extension);
  return found == languages.end() ? std::string() : std::string(found->second);
}

}  // namespace kestrelwood::review
