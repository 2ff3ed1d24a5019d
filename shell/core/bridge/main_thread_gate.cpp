/*
 * Runs work on the main thread for other threads and counts running commands so that shutdown can
 * wait for them. Copies of a gate share one state behind a mutex: post and enterTask refuse once
 * closed is set there, and leaveTask signals the condition variable that close waits on.
 */
#include "shell/core/bridge/main_thread_gate.hpp"

namespace kestrelwood {

MainThreadGate::MainThreadGate(platform::Platform& platform) : shared_(std::make_shared<Shared>()) {
  shared_->platform = &platform;
}

void MainThreadGate::attachWindow(platform::Window& window) {
  std::lock_guard lock(shared_->mutex);
  shared_->window = &window;
}

bool MainThreadGate::post(std::function<void(platform::Platform&, platform::Window*)> task) const {
  auto shared = shared_;
  std::lock_guard lock(shared->mutex);
  if (shared->closed) return false;
  // Posting under the lock: close() cannot finish while a post is under way,
  // so the platform is never used after close() returned.
  shared->platform->postToMain([shared, task = std::move(task)] {
    platform::Window* window = nullptr;
    {
      // Checked again because close may have run since the task was queued. The lock ends before
      // task runs, so task may use the gate itself.
      std::lock_guard inner(shared->mutex);
      if (shared->closed) return;
      window = shared->window;
    }
    task(*shared->platform, window);
  });
  return true;
}

bool MainThreadGate::enterTask() const {
  std::lock_guard lock(shared_->mutex);
  if (shared_->closed) return false;
  ++shared_->running;
  return true;
}

void MainThreadGate::leaveTask() const {
  std::lock_guard lock(shared_->mutex);
  --shared_->running;
  shared_->changed.notify_all();
}

void MainThreadGate::close() const {
  std::unique_lock lock(shared_->mutex);
  shared_->closed = true;
  shared_->changed.notify_all();
  // Waiting releases the mutex, which leaveTask needs to lower the count.
  shared_->changed.wait(lock, [&] { return shared_->running == 0; });
}

}  // namespace kestrelwood
