#pragma once
// Terraform rules, on the HCL files (*.tf, *.tfvars) of a change reviewed
// with the Terraform template. Rule ids follow the trivy/tfsec, checkov and
// tflint checks that users know.
#include <string>
#include <string_view>
#include <vector>

#include "service/core/review/finding.hpp"
#include "service/core/rules/reviewed_file.hpp"

namespace kestrelwood::rules {

/// The `bucket` values of the public access blocks in `file` (none unless
/// it is read as HCL). A block may cover a bucket of any folder, so these
/// are gathered from every file before any folder is checked.
std::vector<std::string> publicAccessBucketsIn(const ReviewedFile& file);

/// Reviews the HCL files among `files` that add lines. `files` are the
/// changed Terraform files of one module folder: a folder's files share its
/// variables and locals, so each of them is read for those.
/// `publicAccessBuckets` are the `bucket` values of the public access
/// blocks of the whole change.
void checkTerraformModule(const std::vector<const ReviewedFile*>& files,
                          const std::vector<std::string>& publicAccessBuckets, std::vector<review::Finding>& findings);

/// Whether the file is read as HCL by these rules (not *.tf.json).
bool isHclTerraformFile(std::string_view path);

}  // namespace kestrelwood::rules
