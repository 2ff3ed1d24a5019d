#include "service/core/api/provider_registry.hpp"

#include "service/core/review_error.hpp"

namespace kestrelwood::api {

ProviderRegistry::ProviderRegistry(std::vector<std::unique_ptr<review::Provider>> providers,
                                   std::vector<std::string> autoOrder)
    : providers_(std::move(providers)), autoOrder_(std::move(autoOrder)) {
  if (autoOrder_.empty()) {
    for (const auto& provider : providers_) autoOrder_.push_back(provider->type());
  }
}

review::Provider* ProviderRegistry::firstAvailable() const {
  for (const auto& type : autoOrder_) {
    for (const auto& provider : providers_) {
      if (provider->type() == type && provider->available()) return provider.get();
    }
  }
  return nullptr;
}

std::vector<ProviderStatus> ProviderRegistry::statuses() const {
  std::vector<ProviderStatus> list;
  list.reserve(providers_.size());
  for (const auto& provider : providers_) list.push_back({provider->type(), provider->name(), provider->available()});
  return list;
}

std::optional<std::string> ProviderRegistry::defaultProvider() const {
  if (const auto* provider = firstAvailable()) return provider->type();
  return std::nullopt;
}

review::Provider& ProviderRegistry::choose(const std::optional<std::string>& requested) const {
  if (!requested || *requested == "auto") {
    if (auto* provider = firstAvailable()) return *provider;
    throw review::ReviewError(review::ErrorKind::ProviderFailure, "No review provider is available.");
  }
  for (const auto& provider : providers_) {
    if (provider->type() != *requested) continue;
    if (!provider->available()) {
      throw review::ReviewError(review::ErrorKind::ProviderFailure,
                                provider->type() + " is not available: " + provider->name() + ".");
    }
    return *provider;
  }
  throw review::badRequest("Unknown AI provider \"" + *requested + "\". Choose one from the provider list.");
}

}  // namespace kestrelwood::api
