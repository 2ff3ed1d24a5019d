#pragma once
// The review templates: which of the Terraform and Ansible rule sets apply to
// a change, either named by the request or detected from the changed files.
#include <optional>
#include <string>
#include <string_view>

#include "service/core/repository/change_set.hpp"
#include "service/core/review/provider.hpp"

namespace kestrelwood::review {

/// A Terraform file by its name: *.tf, *.tf.json or *.tfvars.
bool isTerraformFile(std::string_view path);

/// An Ansible YAML file: a task, handler, defaults, vars or meta file of a
/// role (roles/<name>/<kind>/), a YAML file under a tasks/, handlers/ or
/// playbooks/ folder, or a YAML file whose top level is a list of plays (its
/// first item has `hosts:` or `import_playbook:`). `text` is the file's
/// content; only its first play is looked at.
bool isAnsibleFile(std::string_view path, std::string_view text);

/// Terraform when a changed file is a Terraform file, Ansible when one is an
/// Ansible file, both when both, the generic template otherwise.
ProjectTemplates detectTemplates(const repository::ChangeSet& changes);

/// "terraform", "ansible" or "generic"; anything else is nullopt.
std::optional<ProjectTemplates> parseProjectType(std::string_view word);

/// "terraform", "ansible", "terraform and ansible" or "generic".
std::string describeTemplates(ProjectTemplates templates);

}  // namespace kestrelwood::review
