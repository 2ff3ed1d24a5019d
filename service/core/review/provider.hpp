#pragma once
// A reviewer: takes the parsed change and the templates it is reviewed with,
// returns findings. The offline rules are one; AI providers are others.
#include <cstddef>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "service/core/repository/change_set.hpp"
#include "service/core/review/finding.hpp"
#include "service/core/review/review_progress.hpp"

namespace kestrelwood::review {

/// The review templates a change is reviewed with; neither flag set means
/// the generic template.
struct ProjectTemplates {
  bool terraform = false;
  bool ansible = false;
  bool generic() const { return !terraform && !ansible; }
};

/// The most characters (code points) of repository guidelines one prompt
/// carries, headings included.
inline constexpr std::size_t kMaxGuidelineCharacters = 8'000;

/// What the repository asks of an AI reviewer for one prompt: its
/// guidelines for the files that prompt shows (masked, at most
/// kMaxGuidelineCharacters; empty when it gives none), and sentences for
/// the summary naming what was cut.
struct PromptGuidelines {
  std::string text;
  std::vector<std::string> notes;
};

/// The guidelines for a prompt showing the files `paths`.
using GuidelinesForFiles = std::function<PromptGuidelines(std::span<const std::string> paths)>;

struct ReviewInput {
  const repository::ChangeSet& changes;
  ProjectTemplates templates;
  ReviewProgress& progress = ReviewProgress::ignored();
  /// Once stop is requested the reviewer ends what it runs (a child
  /// process group, a model call) within a second and throws
  /// ReviewError(ErrorKind::Cancelled).
  std::stop_token stop = {};
  /// The repository's guidelines for AI reviewers; empty: none. Reviewers
  /// that write no prompt leave it alone.
  GuidelinesForFiles guidelines = {};
};

struct ProviderResult {
  std::vector<Finding> findings;
  std::vector<std::string> notes;  // sentences for the summary (e.g. what was not reviewed)
};

/// Thread: `review` may run on several request threads at once; an
/// implementation keeps no reference to its input. A failure throws
/// ReviewError(ErrorKind::ProviderFailure, reason); a review stopped
/// through its stop token throws ReviewError(ErrorKind::Cancelled).
class Provider {
 public:
  virtual ~Provider() = default;
  virtual std::string type() const = 0;  // the `provider_type` word, e.g. "local"
  virtual std::string name() const = 0;  // the display name
  virtual bool available() const = 0;
  virtual ProviderResult review(const ReviewInput& input) = 0;
};

}  // namespace kestrelwood::review
