#pragma once
// The offline reviewer "local": the built-in rules plus the linters that
// are installed on this machine, run on a temporary copy of the changed files.
#include <memory>

#include "service/core/review/provider.hpp"
#include "service/providers/settings/service_settings.hpp"

namespace kestrelwood::providers {

std::unique_ptr<review::Provider> makeLocalProviderWithLinters(const ServiceSettings& settings);

}  // namespace kestrelwood::providers
