// Custom rules written to be slow, `(a+)+$` and `(a+)+b`, on an added line
// of 100,000, 200,000 and 400,000 characters that ends in a character the
// pattern cannot take (for a backtracking engine the worst case: every split
// of the a's is a way to fail).
// Run through the custom rule engine (RE2), the time must grow linearly:
// the figures are milliseconds per line and each length's ratio to the
// first. A backtracking engine (std::regex) on lines of 16 to 22 characters
// is printed beside it: its time multiplies by about 4 with every 2
// characters.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "service/core/settings/custom_rule_engine.hpp"
#include "service/core/settings/settings_reader.hpp"

namespace {

using namespace kestrelwood;
using Clock = std::chrono::steady_clock;

template <typename Work>
double medianMilliseconds(int rounds, Work work) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  // (a+)+$ is the classic; RE2 answers it from the line's end at once. (a+)+b
  // makes it read the whole line before failing.
  const auto settings = settings::parseRepositorySettings(
      "custom_rules:\n"
      "  - {id: nested-at-end, title: Slow on purpose, pattern: '(a+)+$', fix: b}\n"
      "  - {id: nested-then-b, title: Slow on purpose, pattern: '(a+)+b', fix: c}\n");
  const rules::KnownSecrets none;
  std::size_t found = 0;

  for (const auto& rule : settings.customRules.value) {
    const settings::CustomRuleEngine engine(std::span(&rule, 1));
    std::printf("custom rule %s through RE2, a line of N a's then '!' (median of 7)\n", rule.pattern.c_str());
    double first = 0;
    for (const std::size_t length : {100'000u, 200'000u, 400'000u}) {
      const auto line = std::string(length, 'a') + "!";
      const auto ms = medianMilliseconds(7, [&] { found += engine.match("a.txt", 1, line, none).size(); });
      if (first == 0) first = ms;
      std::printf("  %7zu chars: %9.4f ms   ratio to 100,000: %.2f (linear: %zu)\n", length, ms,
                  first > 0 ? ms / first : 0.0, length / 100'000);
    }
    const auto matching = std::string(400'000, 'a') + (rule.pattern.ends_with('b') ? "b" : "");
    const auto ms = medianMilliseconds(7, [&] { found += engine.match("a.txt", 1, matching, none).size(); });
    std::printf("  %7zu chars, matching, fix and masking included: %8.3f ms\n", matching.size(), ms);
  }

  std::printf("peer: std::regex (backtracking), (a+)+$ on the same shape of line (median of 3)\n");
  const std::regex backtracking("(a+)+$");
  double previous = 0;
  for (const std::size_t length : {16u, 18u, 20u, 22u}) {
    const auto line = std::string(length, 'a') + "!";
    const auto peer = medianMilliseconds(3, [&] { found += std::regex_search(line, backtracking) ? 1 : 0; });
    std::printf("  %7zu chars: %8.3f ms", length, peer);
    if (previous > 0) std::printf("   x%.1f for 2 characters more", peer / previous);
    std::printf("\n");
    previous = peer;
  }
  std::printf("(matches seen: %zu)\n", found);
  return 0;
}
