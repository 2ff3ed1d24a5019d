// Drives one command-line tool through the service's own provider code, for
// the tests against the real tools: asks its sign-in probe, then (whatever
// the probe said, so that the two can be compared) asks it once with the
// change read from standard input. Prints one JSON object:
//   {"available": bool, "reason": "...", "answer": "..." | "error": "...", "elapsed_ms": n}
// Usage: kestrelwood-tool-driver claude|gemini|codex < change
#include <chrono>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "service/core/review_error.hpp"
#include "service/providers/cli/claude_tool.hpp"
#include "service/providers/cli/codex_tool.hpp"
#include "service/providers/cli/gemini_tool.hpp"

using namespace kestrelwood;
using namespace kestrelwood::providers;

int main(int argc, char** argv) {
  const std::string tool = argc == 2 ? argv[1] : "";
  Availability (*probe)() = nullptr;
  std::unique_ptr<ModelClient> client;
  if (tool == "claude") {
    probe = probeClaude;
    client = makeClaudeClient(ServiceSettings{});
  } else if (tool == "gemini") {
    probe = probeGemini;
    client = makeGeminiClient(ServiceSettings{});
  } else if (tool == "codex") {
    probe = probeCodex;
    client = makeCodexClient(ServiceSettings{});
  } else {
    std::fprintf(stderr, "usage: kestrelwood-tool-driver claude|gemini|codex < change\n");
    return 2;
  }
  const std::string change((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());

  nlohmann::json report;
  const Availability availability = probe();
  report["available"] = availability.available;
  report["reason"] = availability.reason;
  const auto start = Clock::now();
  ModelRequest request{"Review the change below and answer in JSON.", change, start + std::chrono::minutes(2), 8192};
  nlohmann::json activities = nlohmann::json::array();
  request.activity = [&](const std::string& detail) { activities.push_back(detail); };
  try {
    report["answer"] = client->complete(request);
  } catch (const review::ReviewError& error) {
    report["error"] = error.what();
  }
  report["elapsed_ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  report["activities"] = activities;
  std::cout << report.dump() << "\n";
  return 0;
}
