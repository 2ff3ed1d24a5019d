#pragma once
// How bridge workers reach the main thread, and how the bridge shuts down
// without leaving a worker touching the platform or the window.
//
// A copyable handle: workers keep a copy, so the shared state outlives the
// bridge. After close() returns, no worker is running a command, nothing is
// posted to the platform any more, and tasks already queued do nothing.
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "shell/platform/platform.hpp"

namespace kestrelwood {

/// Thrown in a worker waiting for the main thread when the shell closes; the
/// command then ends without an answer.
class ShellClosing : public std::exception {
 public:
  const char* what() const noexcept override { return "the shell is closing"; }
};

class MainThreadGate {
 public:
  explicit MainThreadGate(platform::Platform& platform);

  /// Main thread: the window that answers go to.
  void attachWindow(platform::Window& window);

  /// Any thread: runs `task` on the main thread with the platform and the
  /// attached window (nullptr before one is attached). False once closed.
  bool post(std::function<void(platform::Platform&, platform::Window*)> task) const;

  /// Worker: runs `start` on the main thread and waits until it calls
  /// `finish` (from any thread, once). Throws ShellClosing when the shell
  /// closes first.
  template <class T>
  T call(std::function<void(platform::Platform&, platform::Window*, std::function<void(T)>)> start) const;

  /// Main thread: counts one running command; false once closed.
  bool enterTask() const;
  /// Worker: the command counted by enterTask has ended.
  void leaveTask() const;

  /// Main thread: no more posts; wakes waiting workers and waits until every
  /// counted command has ended.
  void close() const;

 private:
  struct Shared {
    platform::Platform* platform;
    platform::Window* window = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
    int running = 0;
  };
  std::shared_ptr<Shared> shared_;
};

template <class T>
T MainThreadGate::call(
    std::function<void(platform::Platform&, platform::Window*, std::function<void(T)>)> start) const {
  struct Slot {
    std::optional<T> value;
  };
  auto slot = std::make_shared<Slot>();
  auto shared = shared_;
  auto finish = [shared, slot](T value) {
    std::lock_guard lock(shared->mutex);
    if (slot->value) return;  // at most once
    slot->value = std::move(value);
    shared->changed.notify_all();
  };
  const bool posted = post([start = std::move(start), finish](platform::Platform& p, platform::Window* w) {
    start(p, w, finish);
  });
  if (!posted) throw ShellClosing();
  std::unique_lock lock(shared->mutex);
  shared->changed.wait(lock, [&] { return slot->value.has_value() || shared->closed; });
  if (!slot->value) throw ShellClosing();
  return std::move(*slot->value);
}

}  // namespace kestrelwood
