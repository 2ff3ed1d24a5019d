#pragma once
// Secrets on added lines, in every template. A finding shows the secret
// masked, never in full.
#include <string_view>
#include <vector>

#include "service/core/review/finding.hpp"
#include "service/core/rules/masking.hpp"
#include "service/core/rules/reviewed_file.hpp"
#include "service/core/rules/secret_scanner.hpp"

namespace kestrelwood::rules {

/// "secret-aws-access-key", "secret-github-token", ... "secret-generic".
std::string_view secretRuleId(SecretKind kind);

/// Adds a finding per secret on the file's added lines, and each secret
/// value to `found`.
void checkSecrets(const ReviewedFile& file, std::vector<review::Finding>& findings, KnownSecrets& found);

}  // namespace kestrelwood::rules
