#pragma once
// A platform that hands every call to another one. Test drivers and
// benchmarks derive from it and override only the calls they watch; the
// shipped application never uses it.
#include <memory>
#include <utility>

#include "shell/platform/platform.hpp"

namespace kestrelwood::platform {

class ForwardingPlatform : public Platform {
 public:
  explicit ForwardingPlatform(std::unique_ptr<Platform> inner) : inner_(std::move(inner)) {}

  Window& createWindow(const WindowAttributes& window, const AppMenu& menu, WebViewAttributes webView) override {
    return inner_->createWindow(window, menu, std::move(webView));
  }
  int run() override { return inner_->run(); }
  void postToMain(std::function<void()> task) override { inner_->postToMain(std::move(task)); }
  void showOpenDialog(const OpenDialogRequest& request,
                      std::function<void(std::optional<std::vector<std::string>>)> done) override {
    inner_->showOpenDialog(request, std::move(done));
  }
  void showSaveDialog(const SaveDialogRequest& request, std::function<void(std::optional<std::string>)> done) override {
    inner_->showSaveDialog(request, std::move(done));
  }
  void showMessageDialog(const MessageDialogRequest& request, std::function<void(int)> done) override {
    inner_->showMessageDialog(request, std::move(done));
  }
  bool openUri(const std::string& uri) override { return inner_->openUri(uri); }

 protected:
  Platform& inner() { return *inner_; }

 private:
  std::unique_ptr<Platform> inner_;
};

}  // namespace kestrelwood::platform
