#pragma once
// Timing marks of the start-up benchmarks: one line per mark on standard
// error, "KWBENCH mark NAME EPOCH_MS", read by bench/run.mjs. Epoch
// milliseconds, so that they line up with the runner's clock and with
// performance.timeOrigin + performance.now() in the page.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace kestrelwood::bench {

inline double epochMilliseconds() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

inline void mark(const char* name, double at = epochMilliseconds()) {
  std::fprintf(stderr, "KWBENCH mark %s %.3f\n", name, at);
  std::fflush(stderr);
}

inline std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kestrelwood::bench
