#pragma once
// What the Terraform checks share: one HCL file under review with its
// reading, the variables' defaults and the locals of the change (so a value
// reached through `var.x` or `local.x` counts as the literal it stands for),
// findings scoped to their resource block, and fixes that insert lines.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/core/review/finding.hpp"
#include "service/core/rules/hcl_blocks.hpp"
#include "service/core/rules/reviewed_file.hpp"

namespace kestrelwood::rules::terraform {

/// The module folder of a file: its path up to the last '/' (empty at the top).
std::string_view folderOf(std::string_view path);

/// A `variable "x" { default = ... }` or a `locals { x = ... }` entry.
struct Definition {
  std::string reference;  // "var.x" or "local.x"
  std::string path;       // of the file that holds it
  int line = 0;           // of its `default =` or `x =`
  std::string value;      // the value's code over its lines, comments left out
};

/// The definitions of every Terraform file of a change, by module folder:
/// `var.x` names the variable of the folder its file is in.
class Definitions {
 public:
  void add(const ReviewedFile& file, const HclDocument& doc);
  /// The definition `reference` ("var.x", "local.x") names from `path`.
  const Definition* find(std::string_view path, std::string_view reference) const;

 private:
  std::map<std::string, Definition, std::less<>> byKey_;  // folder + '\n' + reference
};

/// An attribute's value as the rules judge it: its own code, or the value of
/// the variable's default or local it names as a whole.
struct Value {
  std::string code;
  const Definition* via = nullptr;
};

/// One Terraform file under review, with its HCL reading.
struct TerraformFile {
  const ReviewedFile& file;
  const HclDocument& doc;
  const Definitions& definitions;
  std::vector<review::Finding>& findings;

  const HclBlock& block(int index) const { return doc.blocks[static_cast<std::size_t>(index)]; }
  int indexOf(const HclBlock& block) const { return static_cast<int>(&block - doc.blocks.data()); }
  /// The nested blocks of `type` directly inside `parent`.
  std::vector<const HclBlock*> children(const HclBlock& parent, std::string_view type) const;

  /// The line to report a problem of `block` on: `anchor` when it is added,
  /// else the block's first added line; nothing when the block is unchanged.
  std::optional<int> reportLine(const HclBlock& block, int anchor) const;
  /// A finding of `rule` on `line`, scoped to the top-level block that
  /// holds the line (a resource, a module, a provider).
  review::Finding finding(std::string_view rule, int line) const;

  /// The attribute's code over all its lines (a list may span several),
  /// comments left out.
  std::string code(const HclBlock& block, const HclAttribute& attribute) const;
  /// The attribute's value, through `var.x` or `local.x` when it is one.
  Value value(const HclBlock& block, const HclAttribute& attribute) const;
  /// The definitions that `var.x` and `local.x` references in `code` name.
  std::vector<const Definition*> referencedIn(std::string_view code) const;
};

/// Says where a value came from: "`var.x`, whose default `...` is set in
/// variables.tf:3".
std::string describeOrigin(const Definition& definition);

/// `line` with `value` (found at `column`) replaced by `replacement`.
std::string replaceValue(std::string_view line, std::size_t column, std::string_view value,
                         std::string_view replacement);

/// A fix that adds `inserted` (lines relative to the block's own indent,
/// nested by two spaces) right after the header of `block`; a header written
/// as `name {}` is opened up. No fix when the header is not on a line of its own.
void attachInsertionFix(const TerraformFile& tf, const HclBlock& block, review::Finding& finding,
                        const std::vector<std::string>& inserted);

/// The code of a boolean or string value in lower case, without quotes.
std::string normalized(std::string_view code);

/// A line's code: up to a comment that starts outside a string, trimmed.
std::string_view lineCode(std::string_view line);

}  // namespace kestrelwood::rules::terraform
