#pragma once
// The findings a user dismissed in one repository, as the dismissal file
// holds them:
//   {"version": 1, "dismissed": [{"fingerprint", "reason", "dismissed_at",
//                                 "rule", "file", "title"}, ...]}
// Rule, file and title are kept for listing only; a finding's message is
// never kept (it may quote the code), and a secret finding's title is
// already masked.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelwood::dismissals {

inline constexpr int kDismissalFileVersion = 1;
/// The digits of a finding's fingerprint (see finding_fingerprint.hpp).
inline constexpr std::size_t kFingerprintDigits = 16;

struct Dismissal {
  std::string fingerprint;  // 16 lowercase hex digits
  std::string reason;       // may be empty
  std::string dismissedAt;  // ISO 8601 UTC
  std::string rule;         // empty when no stored review named it
  std::string file;
  std::string title;
};

/// Whether `text` is a fingerprint: exactly 16 lowercase hex digits.
bool isFingerprint(std::string_view text);

/// The file's text: indented JSON ending with a line break.
std::string dismissalFileText(const std::vector<Dismissal>& dismissals);

/// Thrown by readDismissalFileText with a short reason ("it is not JSON").
class MalformedDismissals : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Reads the file's text. Throws MalformedDismissals for text that is not
/// JSON, another version, or an entry that is not a dismissal.
std::vector<Dismissal> readDismissalFileText(std::string_view text);

}  // namespace kestrelwood::dismissals
