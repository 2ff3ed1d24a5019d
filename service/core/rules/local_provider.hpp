#pragma once
// The offline reviewer: deterministic rules over the added lines of a
// change, always available, nothing leaves the machine.
#include <memory>
#include <string>

#include "service/core/repository/change_set.hpp"
#include "service/core/review/provider.hpp"

namespace kestrelwood::rules {

/// Runs the rules for `templates` over the added lines of `changes`: the
/// secret and diff-smell rules on every file, the Terraform rules on its
/// Terraform files when the templates include Terraform, the Ansible rules on
/// its Ansible files when they include Ansible. Findings the users silenced
/// are dropped (see suppressions.hpp; the Ansible template also reads the
/// repository's ansible-lint skip and warn lists). Findings appear once per
/// file, line and rule, ordered by file, line and severity; their texts and
/// suggested lines show secrets masked, also values found as secrets
/// elsewhere in the change (fixes keep the exact lines). Notes name what the
/// rules could not read. Linear in the size of the change.
review::ProviderResult reviewOffline(const repository::ChangeSet& changes, review::ProjectTemplates templates);

class LocalProvider : public review::Provider {
 public:
  std::string type() const override { return "local"; }
  std::string name() const override { return "Kestrelwood rules (offline)"; }
  bool available() const override { return true; }
  review::ProviderResult review(const review::ReviewInput& input) override;
};

std::unique_ptr<review::Provider> makeLocalProvider();

}  // namespace kestrelwood::rules
