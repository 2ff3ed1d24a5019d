#include "service/core/review/project_template.hpp"

#include <array>
#include <cctype>

namespace kestrelwood::review {
namespace {

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const auto tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(tail[i])) != suffix[i]) return false;
  return true;
}

bool isYamlFile(std::string_view path) { return endsWithNoCase(path, ".yml") || endsWithNoCase(path, ".yaml"); }

/// The folders of `path` (every segment but the file name), in order.
template <typename Visit>
void forEachFolder(std::string_view path, Visit visit) {
  std::size_t start = 0;
  for (auto slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', start)) {
    visit(path.substr(start, slash - start), path.substr(slash + 1));
    start = slash + 1;
  }
}

bool isAnsiblePath(std::string_view path) {
  static constexpr std::array<std::string_view, 5> kRoleParts = {"tasks", "handlers", "defaults", "vars", "meta"};
  static constexpr std::array<std::string_view, 3> kTaskFolders = {"tasks", "handlers", "playbooks"};
  bool found = false;
  forEachFolder(path, [&](std::string_view folder, std::string_view rest) {
    for (auto name : kTaskFolders) found = found || folder == name;
    if (folder != "roles") return;
    // roles/<name>/<part>/...
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos || slash == 0) return;
    const auto afterName = rest.substr(slash + 1);
    const auto partEnd = afterName.find('/');
    if (partEnd == std::string_view::npos) return;
    for (auto part : kRoleParts) found = found || afterName.substr(0, partEnd) == part;
  });
  return found;
}

std::string_view trimRight(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

/// Whether `line`, from `column` on, starts with one of the play keys.
bool startsWithPlayKey(std::string_view line, std::size_t column) {
  if (column > line.size()) return false;
  const auto rest = line.substr(column);
  for (std::string_view key : {"hosts:", "import_playbook:", "ansible.builtin.import_playbook:"})
    if (rest.starts_with(key)) return true;
  return false;
}

/// Reads the first top-level item of a YAML list line by line: a playbook
/// when it is a mapping with a play key. A light look, not a YAML parse.
bool looksLikePlaybook(std::string_view text) {
  std::size_t keyColumn = std::string_view::npos;  // set once the first item has started
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const auto line = trimRight(text.substr(start, end - start));
    start = end + 1;

    const auto indent = line.find_first_not_of(' ');
    if (indent == std::string_view::npos || line[indent] == '#') continue;
    if (keyColumn == std::string_view::npos) {
      if (line == "---" || line.starts_with("%")) continue;
      if (line != "-" && !line.starts_with("- ")) return false;  // the top level is not a list
      keyColumn = line.find_first_not_of(' ', 1);
      if (keyColumn == std::string_view::npos)
        keyColumn = 2;  // "-" alone: keys follow, indented
      else if (startsWithPlayKey(line, keyColumn))
        return true;
      continue;
    }
    if (indent == 0) return false;  // the first item has ended
    if (indent == keyColumn && startsWithPlayKey(line, indent)) return true;
  }
  return false;
}

}  // namespace

bool isTerraformFile(std::string_view path) {
  return endsWithNoCase(path, ".tf") || endsWithNoCase(path, ".tf.json") || endsWithNoCase(path, ".tfvars");
}

bool isAnsibleFile(std::string_view path, std::string_view text) {
  return isYamlFile(path) && (isAnsiblePath(path) || looksLikePlaybook(text));
}

ProjectTemplates detectTemplates(const repository::ChangeSet& changes) {
  ProjectTemplates templates;
  for (const auto& file : changes.files) {
    templates.terraform = templates.terraform || isTerraformFile(file.path);
    templates.ansible = templates.ansible || isAnsibleFile(file.path, file.newText);
  }
  return templates;
}

std::optional<ProjectTemplates> parseProjectType(std::string_view word) {
  if (word == "terraform") return ProjectTemplates{.terraform = true, .ansible = false};
  if (word == "ansible") return ProjectTemplates{.terraform = false, .ansible = true};
  if (word == "generic") return ProjectTemplates{};
  return std::nullopt;
}

std::string describeTemplates(ProjectTemplates templates) {
  if (templates.terraform && templates.ansible) return "terraform and ansible";
  if (templates.terraform) return "terraform";
  if (templates.ansible) return "ansible";
  return "generic";
}

}  // namespace kestrelwood::review
