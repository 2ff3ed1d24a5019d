/*
 * Plays the desktop for tests. Dialog requests and opened addresses are recorded and answered at
 * once from values the test sets, while tasks posted for the main thread wait in a queue until a
 * test pumps them. The queue and each window's scripts are guarded by a mutex; the dialog and
 * address records take no lock, so use them on one thread.
 */
#include "tests/shell/fake_platform.hpp"

#include <stdexcept>

namespace kestrelwood::testing {

void FakeWindow::evaluateScript(const std::string& script) {
  std::lock_guard lock(mutex_);
  scripts_.push_back(script);
}

std::vector<std::string> FakeWindow::scripts() const {
  std::lock_guard lock(mutex_);
  return scripts_;
}

platform::Window& FakePlatform::createWindow(const platform::WindowAttributes&, const AppMenu&,
                                             platform::WebViewAttributes) {
  throw platform::PlatformError("the fake platform creates no windows");
}

void FakePlatform::postToMain(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  queued_.notify_all();
}

void FakePlatform::showOpenDialog(const platform::OpenDialogRequest& request, std::function<void(OpenAnswer)> done) {
  openDialogs.push_back(request);
  done(openAnswer(request));
}

void FakePlatform::showSaveDialog(const platform::SaveDialogRequest& request,
                                  std::function<void(std::optional<std::string>)> done) {
  saveDialogs.push_back(request);
  done(saveAnswer(request));
}

void FakePlatform::showMessageDialog(const platform::MessageDialogRequest& request, std::function<void(int)> done) {
  messageDialogs.push_back(request);
  done(messageAnswer(request));
}

bool FakePlatform::openUri(const std::string& uri) {
  openedUris.push_back(uri);
  return openUriResult;
}

bool FakePlatform::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      // A task already waiting makes this return true even past the deadline, so a zero timeout
      // still drains the queue. On a timeout the condition is asked once more, since it may have
      // come true during the wait.
      if (!queued_.wait_until(lock, deadline, [&] { return !tasks_.empty(); })) return done();
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs with the mutex released, because a task may itself call postToMain, which locks it.
    task();
  }
  return true;
}

void FakePlatform::pumpFor(std::chrono::milliseconds duration) {
  pumpUntil([] { return false; }, duration);
}

}  // namespace kestrelwood::testing
