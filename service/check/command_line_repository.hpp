#pragma once
// The repository a subcommand's `--repo DIR` names: on a command line a
// folder is relative to where the command runs, so it is made absolute
// before the working tree that holds it is opened.
#include <string>

#include "service/core/repository/git_repository.hpp"

namespace kestrelwood::check {

/// Throws ReviewError(BadRequest) as GitRepository::openWorkTree does.
repository::GitRepository openCommandLineRepository(const std::string& folder);

}  // namespace kestrelwood::check
