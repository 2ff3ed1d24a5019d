// The check command as kestrelwood-review runs it, with the offline rules as
// the only provider: `check_runner_for_tests check --repo … --base …`. Tests
// run it as a separate process, to see the exit status and the two streams
// a pipeline sees.
#include <cstdio>
#include <string>
#include <vector>

#include "service/check/check_command.hpp"
#include "service/core/rules/local_provider.hpp"

int main(int argc, char** argv) {
  using namespace kestrelwood;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args.front() != "check") {
    std::fputs("usage: check_runner_for_tests check [check options]\n", stderr);
    return 2;
  }
  args.erase(args.begin());
  return check::runCheckCommand(
      args,
      [] {
        check::CheckProviders made;
        made.providers.push_back(rules::makeLocalProvider());
        return made;
      },
      stdout, stderr);
}
