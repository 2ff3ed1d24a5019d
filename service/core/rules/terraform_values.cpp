// Attributes set to an unsafe value, with a fix that writes the safe one. A
// value reached through a variable's default or a local counts as written,
// but gets no fix: changing the default could change other uses of it.
#include <algorithm>
#include <array>
#include <string>

#include "service/core/rules/line_text.hpp"
#include "service/core/rules/terraform_checks.hpp"

namespace kestrelwood::rules::terraform {
namespace {

struct ValueRule {
  std::array<std::string_view, 3> resourceTypes;  // an empty entry matches nothing
  std::array<std::string_view, 2> nesting;        // nested blocks from the resource down; empty: its own attribute
  std::string_view attribute;
  std::array<std::string_view, 3> unsafeValues;  // lower case, without quotes
  std::string_view safeValue;
  std::string_view exemptBy;  // a sibling attribute that makes the value safe (a snapshot's own encryption)
  std::string_view rule;      // the catalogue id
};

const std::array<ValueRule, 15> kValueRules = {{
    {{"aws_s3_bucket", "aws_s3_bucket_acl"},
     {},
     "acl",
     {"public-read", "public-read-write", "authenticated-read"},
     "private",
     "",
     "aws-s3-public-acl"},
    {{"aws_db_instance", "aws_rds_cluster"}, {}, "storage_encrypted", {"false"}, "true", "", "aws-rds-not-encrypted"},
    {{"aws_ebs_volume"}, {}, "encrypted", {"false"}, "true", "snapshot_id", "aws-ebs-not-encrypted"},
    {{"aws_instance"},
     {"root_block_device"},
     "encrypted",
     {"false"},
     "true",
     "snapshot_id",
     "aws-instance-volume-not-encrypted"},
    {{"aws_instance"},
     {"ebs_block_device"},
     "encrypted",
     {"false"},
     "true",
     "snapshot_id",
     "aws-instance-volume-not-encrypted"},
    {{"aws_launch_configuration"},
     {"root_block_device"},
     "encrypted",
     {"false"},
     "true",
     "snapshot_id",
     "aws-launch-volume-not-encrypted"},
    {{"aws_launch_configuration"},
     {"ebs_block_device"},
     "encrypted",
     {"false"},
     "true",
     "snapshot_id",
     "aws-launch-volume-not-encrypted"},
    {{"aws_launch_template"},
     {"block_device_mappings", "ebs"},
     "encrypted",
     {"false"},
     "true",
     "snapshot_id",
     "aws-launch-volume-not-encrypted"},
    {{"aws_db_instance", "aws_rds_cluster_instance"}, {}, "publicly_accessible", {"true"}, "false", "", "aws-rds-public"},
    {{"aws_instance"}, {"metadata_options"}, "http_tokens", {"optional"}, "required", "", "aws-instance-imdsv1"},
    {{"aws_launch_template", "aws_launch_configuration"},
     {"metadata_options"},
     "http_tokens",
     {"optional"},
     "required",
     "",
     "aws-launch-imdsv1"},
    {{"aws_s3_bucket_public_access_block"}, {}, "block_public_acls", {"false"}, "true", "", "aws-s3-block-public-acls"},
    {{"aws_s3_bucket_public_access_block"},
     {},
     "block_public_policy",
     {"false"},
     "true",
     "",
     "aws-s3-block-public-policy"},
    {{"aws_s3_bucket_public_access_block"}, {}, "ignore_public_acls", {"false"}, "true", "", "aws-s3-ignore-public-acls"},
    {{"aws_s3_bucket_public_access_block"},
     {},
     "restrict_public_buckets",
     {"false"},
     "true",
     "",
     "aws-s3-restrict-public-buckets"},
}};

/// The resource `block` belongs to under the rule's nesting, or nullptr.
const HclBlock* ruleResource(const TerraformFile& tf, const ValueRule& rule, const HclBlock& block) {
  const HclBlock* current = &block;
  for (auto level = rule.nesting.rbegin(); level != rule.nesting.rend(); ++level) {
    if (level->empty()) continue;
    if (current->isObject || current->type != *level || current->parent < 0) return nullptr;
    current = &tf.block(current->parent);
  }
  const bool matches = std::any_of(rule.resourceTypes.begin(), rule.resourceTypes.end(), [&](std::string_view type) {
    return !type.empty() && current->isResource(type);
  });
  return matches ? current : nullptr;
}

/// The metadata endpoint turned off: tokens no longer matter.
bool metadataEndpointOff(const TerraformFile& tf, const HclBlock& block) {
  const auto* endpoint = block.attribute("http_endpoint");
  return endpoint && normalized(tf.value(block, *endpoint).code) == "disabled";
}

}  // namespace

void checkUnsafeValues(const TerraformFile& tf) {
  for (const auto& block : tf.doc.blocks) {
    for (const auto& rule : kValueRules) {
      const auto* resource = ruleResource(tf, rule, block);
      if (!resource) continue;
      const auto* attribute = block.attribute(rule.attribute);
      if (!attribute || !tf.file.isAdded(attribute->line)) continue;
      if (!rule.exemptBy.empty() && block.attribute(rule.exemptBy)) continue;
      if (rule.attribute == "http_tokens" && metadataEndpointOff(tf, block)) continue;
      const auto value = tf.value(block, *attribute);
      const auto judged = normalized(value.code);
      if (judged.empty() ||
          std::find(rule.unsafeValues.begin(), rule.unsafeValues.end(), judged) == rule.unsafeValues.end())
        continue;
      auto finding = tf.finding(rule.rule, attribute->line);
      if (value.via) {
        finding.explanation += " The value comes from " + describeOrigin(*value.via) + ".";
      } else {
        const bool quoted = attribute->value.starts_with('"');
        const auto safe = quoted ? "\"" + std::string(rule.safeValue) + "\"" : std::string(rule.safeValue);
        const auto line = withoutCr(tf.file.line(attribute->line));
        tf.file.attachFix(finding, attribute->line, 1,
                          {replaceValue(line, attribute->valueColumn, attribute->value, safe)}, "hcl");
      }
      tf.findings.push_back(std::move(finding));
    }
  }
}

}  // namespace kestrelwood::rules::terraform
