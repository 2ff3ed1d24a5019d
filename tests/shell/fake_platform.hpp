#pragma once
// A platform for core tests: records what the core asks of the desktop and
// runs main-thread tasks only when the test pumps them.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/platform/platform.hpp"

namespace kestrelwood::testing {

class FakeWindow : public platform::Window {
 public:
  void evaluateScript(const std::string& script) override;
  std::string currentUrl() const override { return url; }
  platform::WindowState state() const override { return windowState; }
  std::vector<platform::MonitorInfo> monitors() const override { return monitorList; }

  std::vector<std::string> scripts() const;

  std::string url = "kestrelwood://localhost/";
  platform::WindowState windowState;
  std::vector<platform::MonitorInfo> monitorList;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> scripts_;
};

class FakePlatform : public platform::Platform {
 public:
  using OpenAnswer = std::optional<std::vector<std::string>>;

  platform::Window& createWindow(const platform::WindowAttributes&, const AppMenu&,
                                 platform::WebViewAttributes) override;
  int run() override { return 0; }
  void postToMain(std::function<void()> task) override;
  void showOpenDialog(const platform::OpenDialogRequest& request, std::function<void(OpenAnswer)> done) override;
  void showSaveDialog(const platform::SaveDialogRequest& request,
                      std::function<void(std::optional<std::string>)> done) override;
  void showMessageDialog(const platform::MessageDialogRequest& request, std::function<void(int)> done) override;
  bool openUri(const std::string& uri) override;

  /// Runs queued main-thread tasks on the calling thread until `done` holds
  /// or `timeout` passes; returns whether `done` held.
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  /// Runs the tasks queued so far and those they queue, for a short while.
  void pumpFor(std::chrono::milliseconds duration);

  // Scripted answers (called on the pumping thread).
  std::function<OpenAnswer(const platform::OpenDialogRequest&)> openAnswer = [](const auto&) { return OpenAnswer{}; };
  std::function<std::optional<std::string>(const platform::SaveDialogRequest&)> saveAnswer = [](const auto&) {
    return std::optional<std::string>{};
  };
  std::function<int(const platform::MessageDialogRequest&)> messageAnswer = [](const auto&) { return 0; };
  bool openUriResult = true;

  // What was shown or opened.
  std::vector<platform::OpenDialogRequest> openDialogs;
  std::vector<platform::SaveDialogRequest> saveDialogs;
  std::vector<platform::MessageDialogRequest> messageDialogs;
  std::vector<std::string> openedUris;

 private:
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace kestrelwood::testing
