#pragma once
// What the shell is built from: the configuration, the page store, the
// product information and the link-opening rules.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "shell/core/config/link_rules.hpp"
#include "shell/core/config/product_info.hpp"
#include "shell/core/config/shell_config.hpp"

namespace kestrelwood {

class PageStore;

/// An icon image (RGBA pixels). The program embeds none.
struct Icon {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct AppContext {
  ShellConfig config;
  // Shared with the component that serves page requests.
  std::shared_ptr<const PageStore> pageStore;
  std::optional<Icon> defaultWindowIcon;
  std::optional<Icon> appIcon;
  std::optional<Icon> trayIcon;
  ProductInfo productInfo;
  LinkOpeningRules linkRules;
};

/// Builds the context from the compiled-in constants: parses the development
/// address and the version and compiles the link pattern. Throws StartupError
/// when one of them fails.
AppContext makeAppContext();

}  // namespace kestrelwood
