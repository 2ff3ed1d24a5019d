#pragma once
// The shell's compiled-in configuration: one immutable record, built once at
// start-up and only read afterwards.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/config/url.hpp"
#include "shell/core/config/window_spec.hpp"

namespace kestrelwood {

struct ProductSettings {
  std::string productName;
  std::string version;  // parsed into ProductInfo
};

struct DevelopmentSettings {
  Url developmentUrl;   // a development variant would load the page from here; unused at run time
  std::string distDir;  // where the page files were taken from at build time; unused at run time
  bool globalScriptApi = false;  // no API library injected as a window-level global
};

struct SecuritySettings {
  std::optional<std::string> contentSecurityPolicy;     // none: no header, no rewriting
  std::optional<std::string> devContentSecurityPolicy;  // none
  bool freezePrototype = false;
  std::vector<std::string> remoteBridgeDomains;  // empty: only the application's own pages
};

struct NativeServiceSettings {
  std::vector<std::string> modules;              // the built-in service modules
  std::vector<std::string> fsAllowedPatterns;    // "**"
  std::vector<std::string> assetProtocolScope;   // empty: nothing served from disk
  std::vector<std::string> httpScope;            // empty: the shell makes no HTTP request
  std::vector<std::string> shellCommandScope;    // empty: no external program may start
  bool linkOpening = true;                       // with the pattern held in AppContext
};

struct PackagingSettings {
  bool active = true;
  std::string identifier;
  std::vector<std::string> icons;  // packaging input only
  std::optional<std::string> publisher;
  std::optional<std::string> category;
  std::optional<std::string> shortDescription;
  std::optional<std::string> longDescription;
  std::vector<std::string> resources;
  std::vector<std::string> externalBinaries;
};

struct UpdaterSettings {
  bool active = false;
  std::vector<std::string> endpoints;
};

enum class PageIntegration { Direct, Isolated };

struct PlatformSettings {
  bool macosPrivateApi = false;
  PageIntegration pageIntegration = PageIntegration::Direct;
};

struct ShellConfig {
  ProductSettings product;
  std::vector<WindowSpec> windows;
  DevelopmentSettings development;
  SecuritySettings security;
  NativeServiceSettings nativeServices;
  PackagingSettings packaging;
  UpdaterSettings updater;
  bool systemTray = false;
  bool commandLineInterface = false;
  PlatformSettings platform;
  std::map<std::string, std::string> plugins;
};

/// The configuration of this program. Throws StartupError when one of its
/// constants does not parse (the development address).
ShellConfig makeShellConfig();

}  // namespace kestrelwood
