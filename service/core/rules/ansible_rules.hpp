#pragma once
// Ansible rules, on the Ansible YAML files of a change reviewed with the
// Ansible template, named after the ansible-lint rules users know. Only
// tasks that hold an added line are reported: on the added line of the
// offending key when it is itself added, else on the task's first added line.
#include <vector>

#include "service/core/review/finding.hpp"
#include "service/core/rules/reviewed_file.hpp"

namespace kestrelwood::rules {

/// Reviews one Ansible file. Answers false, and finds nothing, when the file
/// is not valid YAML.
bool checkAnsibleFile(const ReviewedFile& file, std::vector<review::Finding>& findings);

}  // namespace kestrelwood::rules
