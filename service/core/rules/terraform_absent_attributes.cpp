// Settings a new resource lacks, reported on the resource's first line (or
// the header of the nested block that lacks it) with a fix that adds them.
// Only new resources are judged: an old one is not blamed for a change that
// did not touch it.
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "service/core/rules/line_text.hpp"
#include "service/core/rules/terraform_checks.hpp"

namespace kestrelwood::rules::terraform {
namespace {

bool isNew(const TerraformFile& tf, const HclBlock& block) { return tf.file.isAdded(block.firstLine); }

/// Reports `rule` on the first line of `block`, with a fix that adds `inserted` under its header.
void reportAbsent(const TerraformFile& tf, const HclBlock& block, std::string_view rule,
                  const std::vector<std::string>& inserted) {
  auto finding = tf.finding(rule, block.firstLine);
  attachInsertionFix(tf, block, finding, inserted);
  tf.findings.push_back(std::move(finding));
}

// ---- Instance metadata without session tokens (IMDSv1).

void checkMetadataTokens(const TerraformFile& tf, const HclBlock& resource) {
  std::string_view rule;
  if (resource.isResource("aws_instance"))
    rule = "aws-instance-imdsv1";
  else if (resource.isResource("aws_launch_template") || resource.isResource("aws_launch_configuration"))
    rule = "aws-launch-imdsv1";
  else
    return;
  if (resource.attribute("metadata_options")) return;  // written as an expression
  const auto options = tf.children(resource, "metadata_options");
  if (options.empty()) {
    if (isNew(tf, resource))
      reportAbsent(tf, resource, rule, {"metadata_options {", "  http_tokens = \"required\"", "}"});
    return;
  }
  const auto& block = *options.front();
  if (block.attribute("http_tokens") || !isNew(tf, block)) return;  // a written value is judged as a value
  if (const auto* endpoint = block.attribute("http_endpoint");
      endpoint && normalized(tf.value(block, *endpoint).code) == "disabled")
    return;
  reportAbsent(tf, block, rule, {"http_tokens = \"required\""});
}

// ---- Block devices without encryption.

/// A device block that says nothing of encryption: it is encrypted only when
/// the account encrypts new volumes by default. A snapshot's volume takes
/// the snapshot's encryption.
void checkDeviceEncryption(const TerraformFile& tf, const HclBlock& device, std::string_view rule) {
  if (!isNew(tf, device) || device.attribute("encrypted") || device.attribute("snapshot_id")) return;
  reportAbsent(tf, device, rule, {"encrypted = true"});
}

void checkVolumeEncryption(const TerraformFile& tf, const HclBlock& resource) {
  if (resource.isResource("aws_launch_template")) {
    for (const auto* mapping : tf.children(resource, "block_device_mappings"))
      for (const auto* ebs : tf.children(*mapping, "ebs")) checkDeviceEncryption(tf, *ebs, "aws-launch-volume-not-encrypted");
    return;
  }
  std::string_view rule;
  if (resource.isResource("aws_instance"))
    rule = "aws-instance-volume-not-encrypted";
  else if (resource.isResource("aws_launch_configuration"))
    rule = "aws-launch-volume-not-encrypted";
  else
    return;
  const auto roots = tf.children(resource, "root_block_device");
  // Without a root_block_device block the root volume is made unencrypted
  // (unless the image or the account says otherwise).
  if (roots.empty() && !resource.attribute("root_block_device") && isNew(tf, resource))
    reportAbsent(tf, resource, rule, {"root_block_device {", "  encrypted = true", "}"});
  for (const auto* device : roots) checkDeviceEncryption(tf, *device, rule);
  for (const auto* device : tf.children(resource, "ebs_block_device")) checkDeviceEncryption(tf, *device, rule);
}

// ---- Databases and volumes without encryption.

void checkStorageEncryption(const TerraformFile& tf, const HclBlock& resource) {
  if (!isNew(tf, resource)) return;
  if (resource.isResource("aws_ebs_volume")) {
    if (!resource.attribute("encrypted") && !resource.attribute("snapshot_id"))
      reportAbsent(tf, resource, "aws-ebs-not-encrypted", {"encrypted = true"});
    return;
  }
  if (!resource.isResource("aws_db_instance") && !resource.isResource("aws_rds_cluster")) return;
  if (resource.attribute("storage_encrypted")) return;
  // Aurora instances take their encryption from the cluster; restored
  // snapshots and replicas from their source.
  if (const auto* engine = resource.attribute("engine");
      resource.isResource("aws_db_instance") && engine && unquoted(engine->value).starts_with("aurora"))
    return;
  for (std::string_view inherited : {"snapshot_identifier", "replicate_source_db", "replication_source_identifier"})
    if (resource.attribute(inherited)) return;
  reportAbsent(tf, resource, "aws-rds-not-encrypted", {"storage_encrypted = true"});
}

// ---- Public access blocks that leave a setting out (it defaults to off).

void checkPublicAccessSettings(const TerraformFile& tf, const HclBlock& block) {
  if (!block.isResource("aws_s3_bucket_public_access_block") || !isNew(tf, block)) return;
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kSettings = {{
      {"block_public_acls", "aws-s3-block-public-acls"},
      {"block_public_policy", "aws-s3-block-public-policy"},
      {"ignore_public_acls", "aws-s3-ignore-public-acls"},
      {"restrict_public_buckets", "aws-s3-restrict-public-buckets"},
  }};
  for (const auto& [setting, rule] : kSettings) {
    if (block.attribute(setting)) continue;
    reportAbsent(tf, block, rule, {std::string(setting) + " = true"});
    // A setting left out is a missing guard (the account's own block may
    // still apply), not a switch turned off on purpose.
    tf.findings.back().severity = review::Severity::Low;
  }
}

// ---- Buckets without a public access block anywhere in the change.

bool isIdentifier(std::string_view name) {
  return !name.empty() && !isAsciiDigit(name.front()) &&
         std::all_of(name.begin(), name.end(), [](char c) { return isWordChar(c) || c == '-'; });
}

void checkPublicAccessBlock(const TerraformFile& tf, const HclBlock& bucket, const PublicAccessBlocks& blocks) {
  if (!bucket.isResource("aws_s3_bucket") || bucket.labels.size() < 2 || !isNew(tf, bucket)) return;
  const auto name = bucket.labels[1];
  if (blocks.cover(name)) return;
  auto finding = tf.finding("aws-s3-no-public-access-block", bucket.firstLine);
  const auto header = withoutCr(tf.file.line(bucket.firstLine));
  if (isIdentifier(name)) {
    // The new block goes right before the bucket, so the fix starts on the
    // finding's line and keeps it as it is.
    const auto indent = std::string(leadingBlanks(header));
    const auto n = std::string(name);
    std::vector<std::string> lines = {indent + "resource \"aws_s3_bucket_public_access_block\" \"" + n + "\" {",
                                      indent + "  bucket                  = aws_s3_bucket." + n + ".id"};
    for (std::string_view setting :
         {"block_public_acls", "block_public_policy", "ignore_public_acls", "restrict_public_buckets"})
      lines.push_back(indent + "  " + std::string(setting) + std::string(24 - setting.size(), ' ') + "= true");
    lines.push_back(indent + "}");
    lines.emplace_back();
    lines.emplace_back(header);
    tf.file.attachFix(finding, bucket.firstLine, 1, std::move(lines), "hcl");
  }
  tf.findings.push_back(std::move(finding));
}

}  // namespace

bool PublicAccessBlocks::cover(std::string_view bucketName) const {
  const auto reference = "aws_s3_bucket." + std::string(bucketName) + ".";
  return std::any_of(bucketValues.begin(), bucketValues.end(), [&](const std::string& value) {
    // A value that names no bucket resource may point at any bucket.
    return value.find(reference) != std::string::npos || value.find("aws_s3_bucket.") == std::string::npos;
  });
}

void checkAbsentAttributes(const TerraformFile& tf, const PublicAccessBlocks& publicAccess) {
  for (const auto& block : tf.doc.blocks) {
    if (block.parent != -1 || block.type != "resource") continue;
    checkMetadataTokens(tf, block);
    checkVolumeEncryption(tf, block);
    checkStorageEncryption(tf, block);
    checkPublicAccessBlock(tf, block, publicAccess);
    checkPublicAccessSettings(tf, block);
  }
}

}  // namespace kestrelwood::rules::terraform
