#pragma once
// The providers this service offers, in the order /providers lists them, and
// the choice of one for a review ("auto" or none: the default provider).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/core/review/provider.hpp"

namespace kestrelwood::api {

struct ProviderStatus {
  std::string type;
  std::string name;
  bool available = false;
};

class ProviderRegistry {
 public:
  /// `autoOrder` lists provider types in the order "auto" tries them; an
  /// empty order means the listing order.
  explicit ProviderRegistry(std::vector<std::unique_ptr<review::Provider>> providers,
                            std::vector<std::string> autoOrder = {});

  /// Each provider with its availability, asked now.
  std::vector<ProviderStatus> statuses() const;
  /// The first available provider in the "auto" order; nullopt when none is.
  std::optional<std::string> defaultProvider() const;
  /// The provider a review asked for: by type, or the default for "auto"
  /// and none. Throws BadRequest for an unknown type and ProviderFailure for
  /// one that is not available.
  review::Provider& choose(const std::optional<std::string>& requested) const;

 private:
  review::Provider* firstAvailable() const;

  std::vector<std::unique_ptr<review::Provider>> providers_;
  std::vector<std::string> autoOrder_;
};

}  // namespace kestrelwood::api
