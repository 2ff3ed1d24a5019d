#pragma once
// A light reading of Terraform's HCL syntax, line by line: which block (and
// nested block or object) each line is in, the attributes of each block, and
// which attribute's value a line holds (also inside a multi-line list or a
// heredoc). Strings and comments are respected; expressions are not parsed.
// Linear in the text; any input is read without failing.
#include <string_view>
#include <vector>

namespace kestrelwood::rules {

struct HclAttribute {
  std::string_view name;
  int line = 0;
  /// The value's code on its first line: after '=', without a trailing
  /// comment, trimmed. Starts at `valueColumn` of the line.
  std::string_view value;
  std::size_t valueColumn = 0;
};

struct HclBlock {
  /// "resource", "provider", "ingress", ...; for an object value
  /// ("aws = {"), the attribute's name; empty for an anonymous object.
  std::string_view type;
  std::vector<std::string_view> labels;  // without their quotes
  bool isObject = false;
  int parent = -1;    // index of the enclosing block, -1 at the top level
  int root = -1;      // index of the top-level block that holds it (itself at the top level)
  int firstLine = 0;  // the line of its opening brace
  int lastLine = 0;   // the line of its closing brace; the file's last line when unclosed
  std::vector<HclAttribute> attributes;

  const HclAttribute* attribute(std::string_view name) const;
  /// A top-level `resource "<type>" ...` block.
  bool isResource(std::string_view resourceType) const;
};

struct HclLine {
  int block = -1;          // the innermost block holding the line
  std::string_view key;    // the attribute (or JSON key in a heredoc) whose value the line holds; may be empty
  bool inHeredoc = false;  // a line of a heredoc's body
};

struct HclDocument {
  std::vector<HclBlock> blocks;  // in the order they open
  std::vector<HclLine> lines;    // one per line of the text, index = line number - 1

  /// The top-level block that holds `block` (itself at the top level).
  const HclBlock* topLevel(int block) const;
};

/// Reads the lines of one HCL file (a trailing '\r' on a line is ignored).
HclDocument readHcl(const std::vector<std::string_view>& lines);

/// The text of a string literal value ("abc" gives abc); the value itself
/// when it is not a plain string literal.
std::string_view unquoted(std::string_view value);

/// Whether the value is a string literal with no interpolation.
bool isPlainStringLiteral(std::string_view value);

}  // namespace kestrelwood::rules
