#pragma once
// The Terraform checks, one concept each, run by checkTerraformFiles on
// every changed HCL file of a change.
#include <string>
#include <string_view>
#include <vector>

#include "service/core/rules/terraform_file.hpp"

namespace kestrelwood::rules::terraform {

/// Ingress from the whole internet: AWS security groups and their rules,
/// Google Cloud firewalls, Azure network security rules, DigitalOcean
/// firewalls and OpenStack security group rules.
void checkOpenIngress(const TerraformFile& tf);

/// Attributes set to an unsafe value (a public ACL, encryption off, IMDSv1
/// allowed), written as a literal or reached through a variable or local.
void checkUnsafeValues(const TerraformFile& tf);

/// What the change's public access blocks point at: their `bucket` values.
struct PublicAccessBlocks {
  std::vector<std::string> bucketValues;
  bool cover(std::string_view bucketName) const;
};

/// New resources without a safety setting: instances and launch templates
/// that allow IMDSv1, unencrypted block devices, databases and volumes
/// without encryption, buckets without a public access block.
void checkAbsentAttributes(const TerraformFile& tf, const PublicAccessBlocks& publicAccess);

}  // namespace kestrelwood::rules::terraform
