#pragma once
// Terraform rules, on the HCL files (*.tf, *.tfvars) of a change reviewed
// with the Terraform template. Rule ids follow the trivy/tfsec, checkov and
// tflint checks that users know.
#include <vector>

#include "service/core/review/finding.hpp"
#include "service/core/rules/reviewed_file.hpp"

namespace kestrelwood::rules {

/// Reviews the Terraform files among `files`; the other files of the change
/// are read too where a rule looks across files (public access blocks).
void checkTerraformFiles(const std::vector<const ReviewedFile*>& files, std::vector<review::Finding>& findings);

/// Whether the file is read as HCL by these rules (not *.tf.json).
bool isHclTerraformFile(std::string_view path);

}  // namespace kestrelwood::rules
