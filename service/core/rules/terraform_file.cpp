#include "service/core/rules/terraform_file.hpp"

#include <algorithm>

#include "service/core/rules/line_text.hpp"

namespace kestrelwood::rules::terraform {
namespace {

std::string keyOf(std::string_view folder, std::string_view reference) {
  return std::string(folder) + '\n' + std::string(reference);
}

}  // namespace

std::string_view folderOf(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

std::string_view lineCode(std::string_view line) {
  bool inString = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '#' || (c == '/' && i + 1 < line.size() && line[i + 1] == '/')) {
      return trimmed(line.substr(0, i));
    }
  }
  return trimmed(line);
}

namespace {

/// The code of an attribute of the block at `index`: its first line's value
/// and the lines after it that still belong to it (a list or a call).
std::string attributeCode(const ReviewedFile& file, const HclDocument& doc, int index,
                          const HclAttribute& attribute) {
  std::string code(attribute.value);
  for (int number = attribute.line + 1; number <= static_cast<int>(doc.lines.size()); ++number) {
    const auto& info = doc.lines[static_cast<std::size_t>(number - 1)];
    if (info.block != index || info.key != attribute.name || info.inHeredoc) break;
    const auto part = lineCode(withoutCr(file.line(number)));
    if (part.empty()) continue;
    code += ' ';
    code += part;
  }
  return code;
}

bool isNameChar(char c) { return isWordChar(c) || c == '-'; }

}  // namespace

void Definitions::add(const ReviewedFile& file, const HclDocument& doc) {
  const auto folder = folderOf(file.path());
  for (int index = 0; index < static_cast<int>(doc.blocks.size()); ++index) {
    const auto& block = doc.blocks[static_cast<std::size_t>(index)];
    if (block.parent != -1) continue;
    const auto remember = [&](std::string reference, const HclAttribute& attribute) {
      auto key = keyOf(folder, reference);
      byKey_.insert_or_assign(std::move(key), Definition{std::move(reference), file.path(), attribute.line,
                                                         attributeCode(file, doc, index, attribute)});
    };
    if (block.type == "variable" && block.labels.size() == 1) {
      if (const auto* value = block.attribute("default")) remember("var." + std::string(block.labels[0]), *value);
    } else if (block.type == "locals" && block.labels.empty()) {
      for (const auto& attribute : block.attributes) remember("local." + std::string(attribute.name), attribute);
    }
  }
}

const Definition* Definitions::find(std::string_view path, std::string_view reference) const {
  const auto it = byKey_.find(keyOf(folderOf(path), reference));
  return it == byKey_.end() ? nullptr : &it->second;
}

std::vector<const HclBlock*> TerraformFile::children(const HclBlock& parent, std::string_view type) const {
  std::vector<const HclBlock*> out;
  const int index = indexOf(parent);
  for (auto i = static_cast<std::size_t>(index) + 1; i < doc.blocks.size(); ++i) {
    const auto& candidate = doc.blocks[i];
    if (candidate.firstLine > parent.lastLine) break;
    if (candidate.parent == index && !candidate.isObject && candidate.type == type) out.push_back(&candidate);
  }
  return out;
}

std::optional<int> TerraformFile::reportLine(const HclBlock& block, int anchor) const {
  if (anchor > 0 && file.isAdded(anchor)) return anchor;
  return file.firstAddedIn(block.firstLine, block.lastLine);
}

review::Finding TerraformFile::finding(std::string_view rule, int line) const {
  auto finding = file.finding(rule, line);
  if (line >= 1 && line <= static_cast<int>(doc.lines.size()))
    if (const auto* scope = doc.topLevel(doc.lines[static_cast<std::size_t>(line - 1)].block)) {
      finding.scopeFirstLine = scope->firstLine;
      finding.scopeLastLine = scope->lastLine;
    }
  return finding;
}

std::string TerraformFile::code(const HclBlock& block, const HclAttribute& attribute) const {
  return attributeCode(file, doc, indexOf(block), attribute);
}

Value TerraformFile::value(const HclBlock& block, const HclAttribute& attribute) const {
  auto own = code(block, attribute);
  const auto reference = trimmed(own);
  if ((reference.starts_with("var.") || reference.starts_with("local.")) &&
      std::all_of(reference.begin() + static_cast<std::ptrdiff_t>(reference.find('.') + 1), reference.end(),
                  isNameChar))
    if (const auto* definition = definitions.find(file.path(), reference)) return {definition->value, definition};
  return {std::move(own), nullptr};
}

std::vector<const Definition*> TerraformFile::referencedIn(std::string_view code) const {
  std::vector<const Definition*> out;
  for (std::string_view prefix : {"var.", "local."}) {
    for (std::size_t at = code.find(prefix); at != std::string_view::npos; at = code.find(prefix, at + 1)) {
      if (at > 0 && (isNameChar(code[at - 1]) || code[at - 1] == '.')) continue;
      auto end = at + prefix.size();
      while (end < code.size() && isNameChar(code[end])) ++end;
      if (const auto* definition = definitions.find(file.path(), code.substr(at, end - at)))
        if (std::find(out.begin(), out.end(), definition) == out.end()) out.push_back(definition);
    }
  }
  return out;
}

std::string describeOrigin(const Definition& definition) {
  constexpr std::size_t kShown = 60;
  auto shown = definition.value.size() > kShown ? definition.value.substr(0, kShown) + "…" : definition.value;
  const bool isVariable = definition.reference.starts_with("var.");
  // The file name alone: a reference names a definition of its own folder.
  const auto slash = definition.path.rfind('/');
  const auto name = slash == std::string::npos ? definition.path : definition.path.substr(slash + 1);
  return "`" + definition.reference + "`, whose " + (isVariable ? "default" : "value") + " `" + shown +
         "` is set in " + name + ":" + std::to_string(definition.line);
}

std::string replaceValue(std::string_view line, std::size_t column, std::string_view value,
                         std::string_view replacement) {
  return std::string(line.substr(0, column)) + std::string(replacement) +
         std::string(line.substr(std::min(line.size(), column + value.size())));
}

void attachInsertionFix(const TerraformFile& tf, const HclBlock& block, review::Finding& finding,
                        const std::vector<std::string>& inserted) {
  const auto header = withoutCr(tf.file.line(block.firstLine));
  const auto code = lineCode(header);
  const bool empty = code.ends_with("{}");
  if (!empty && !code.ends_with('{')) return;
  const auto ownIndent = std::string(leadingBlanks(header));
  std::string indent = ownIndent + "  ";
  for (int number = block.firstLine + 1; !empty && number < block.lastLine; ++number) {
    const auto line = withoutCr(tf.file.line(number));
    if (trimmed(line).empty()) continue;
    indent = std::string(leadingBlanks(line));
    break;
  }
  std::vector<std::string> lines;
  if (empty) {
    const auto brace = header.rfind("{}");
    lines.push_back(std::string(header.substr(0, brace + 1)));
  } else {
    lines.emplace_back(header);
  }
  for (const auto& line : inserted) lines.push_back(indent + line);
  if (empty) lines.push_back(ownIndent + "}" + std::string(header.substr(header.rfind("{}") + 2)));
  tf.file.attachFix(finding, block.firstLine, 1, std::move(lines), "hcl");
}

std::string normalized(std::string_view code) { return lowerAscii(unquoted(trimmed(code))); }

}  // namespace kestrelwood::rules::terraform
