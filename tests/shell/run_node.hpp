#pragma once
// Runs node (the one the build found) with `arguments` and collects what it
// writes to standard output, for tests that check scripts in a real engine.
#include <cstdio>
#include <string>

namespace kestrelwood::testing {

struct NodeRun {
  int status = -1;  // pclose status; 0 when node exited normally with 0
  std::string output;
};

inline NodeRun runNode(const std::string& arguments) {
  NodeRun run;
  const std::string command = std::string(KESTRELWOOD_NODE) + " " + arguments;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    run.status = ::pclose(pipe);
  }
  return run;
}

}  // namespace kestrelwood::testing
