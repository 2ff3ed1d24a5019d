#pragma once
// `kestrelwood-review config --repo DIR [--target BRANCH]`: the repository
// settings a review of BRANCH would use, read from the reviewed version
// (the branch's last commit, or the working tree when it is checked out),
// each with where it came from: a line of .kestrelwood.yml, or the default.
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "service/core/repository/change_set.hpp"
#include "service/core/settings/repository_settings.hpp"

namespace kestrelwood::check {

/// The listing `config` prints for `settings`, read from `files` (the
/// reviewed version's settings files, for AGENTS.md and REVIEW.md).
std::string describeSettings(const settings::RepositorySettings& settings,
                             std::span<const repository::SettingsFile> files);

/// `args` are the arguments after "config". Prints the settings to `out`
/// and answers 0; --help prints the usage; a bad argument, a folder that is
/// no repository, an unknown branch or a settings file that cannot be read
/// is one line on `err` ("kestrelwood-review config: <sentence>") and 2.
int runConfigCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace kestrelwood::check
