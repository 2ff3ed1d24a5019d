/*
 * Assembles the AppContext from the configuration, the embedded pages, the parsed version and the
 * compiled link pattern; a StartupError from a step passes on to the caller.
 */
#include "shell/core/config/app_context.hpp"

#include "shell/core/config/startup_error.hpp"
#include "shell/core/hosting/page_store.hpp"

namespace kestrelwood {

AppContext makeAppContext() {
  AppContext context;
  context.config = makeShellConfig();
  context.pageStore = PageStore::embedded();

  // Reads the configuration, so it must be filled before this point.
  auto version = parseSemanticVersion(context.config.product.version);
  if (!version) throw StartupError("the version is not a semantic version: " + context.config.product.version);
  context.productInfo.name = context.config.product.productName;
  context.productInfo.version = *version;

  context.linkRules = makeLinkOpeningRules();
  return context;
}

}  // namespace kestrelwood
