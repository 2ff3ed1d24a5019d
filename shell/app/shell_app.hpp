#pragma once
// The start-up sequence: from the compiled-in context to a window showing the
// page, with the bridge wired in; then the event loop. Portable: it reaches
// the desktop only through the platform interfaces.
#include <functional>
#include <memory>
#include <string>

#include "shell/core/config/app_context.hpp"
#include "shell/platform/platform.hpp"

namespace kestrelwood {

class Bridge;
class FsScope;

/// The built application: the platform with its window, the file-system
/// scope and the bridge. Lives until the event loop has ended.
class ShellApp {
 public:
  ShellApp(AppContext context, std::unique_ptr<platform::Platform> platform, std::unique_ptr<FsScope> scope,
           std::unique_ptr<Bridge> bridge);
  ~ShellApp();
  ShellApp(const ShellApp&) = delete;
  ShellApp& operator=(const ShellApp&) = delete;

  int run();

 private:
  AppContext context_;
  // Destroyed in reverse order: the bridge (and its workers) before the
  // scope, both before the platform that created the window.
  std::unique_ptr<platform::Platform> platform_;
  std::unique_ptr<FsScope> scope_;
  std::unique_ptr<Bridge> bridge_;
};

/// Creates the platform backend; throws platform::PlatformError on failure.
using PlatformFactory = std::function<std::unique_ptr<platform::Platform>(const std::string& applicationId)>;

/// Builds the application: menu, windows, platform runtime, scopes, bridge.
/// Throws on any failure (the caller reports it as fatal).
std::unique_ptr<ShellApp> buildApp(AppContext context, const PlatformFactory& createPlatform);

/// Runs the event loop; returns the process exit status (0 on a normal end).
int runApp(ShellApp& app);

}  // namespace kestrelwood
