#pragma once
// Ansible rules, on the Ansible YAML files of a change reviewed with the
// Ansible template, named after the ansible-lint rules users know and
// checking what those check. Only tasks that hold an added line are
// reported: a problem held by one line when the change added that line, on
// it; something a task lacks on the task's first line, or on its first added
// line when the first line is not new.
#include <vector>

#include "service/core/review/finding.hpp"
#include "service/core/rules/reviewed_file.hpp"

namespace kestrelwood::rules {

/// Reviews one Ansible file. Answers false, and finds nothing, when the file
/// is not valid YAML.
bool checkAnsibleFile(const ReviewedFile& file, std::vector<review::Finding>& findings);

}  // namespace kestrelwood::rules
