#pragma once
// Spreads the per-file work of a review over a few threads. Each worker
// must catch its own exceptions: one escaping a thread ends the process.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace kestrelwood {

/// Threads for `items` pieces of work: one per few dozen, at most one per
/// core and never more than four (a review shares the machine).
inline unsigned workerCount(std::size_t items) {
  constexpr std::size_t kItemsPerWorker = 32;
  constexpr unsigned kMaxWorkers = 4;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::clamp<std::size_t>(items / kItemsPerWorker, 1, std::min(cores, kMaxWorkers)));
}

/// Runs `work(worker)` for each worker below `workers`: worker 0 on the
/// calling thread, the others on threads of their own; returns when all
/// are done.
inline void runWorkers(unsigned workers, const std::function<void(unsigned)>& work) {
  std::vector<std::thread> threads;
  for (unsigned worker = 1; worker < workers; ++worker) threads.emplace_back(work, worker);
  work(0);
  for (auto& thread : threads) thread.join();
}

/// Runs `work(i)` for every i below `count`, on workerCount(count) threads
/// that each take the next index from a shared counter.
inline void forEachIndex(std::size_t count, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  runWorkers(workerCount(count), [&](unsigned) {
    for (std::size_t i = next++; i < count; i = next++) work(i);
  });
}

}  // namespace kestrelwood
