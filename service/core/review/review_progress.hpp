#pragma once
// What a running review tells its watcher, and how it is asked to stop.
// A reviewer reports each step it starts (loading the change, the rules,
// each linter, each model call and what the model is doing) through
// ReviewProgress, and checks its std::stop_token between steps and while it
// waits on a child process or a model server.
#include <string>

namespace kestrelwood::review {

struct ProgressStep {
  std::string stage;   // a few words: "Running the rules", "Model call"
  std::string detail;  // what exactly: a file, "2 of 4: main.tf, vars.tf", "Reading the answer"
  int done = 0;        // steps finished of `total`; both 0 when there is no count
  int total = 0;
};

/// Thread: `report` may be called from the review's thread and from threads
/// it waits on; it must return quickly and never throw.
class ReviewProgress {
 public:
  virtual ~ReviewProgress() = default;
  virtual void report(const ProgressStep& step) = 0;

  /// A watcher that drops every step, for reviews nobody watches.
  static ReviewProgress& ignored() {
    struct Ignored final : ReviewProgress {
      void report(const ProgressStep&) override {}
    };
    static Ignored instance;
    return instance;
  }
};

}  // namespace kestrelwood::review
