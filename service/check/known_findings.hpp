#pragma once
// The findings a baseline holds, known by their fingerprints, and how a
// baseline document (a check's JSON report or SARIF log) is read into them.
#include <cstddef>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrelwood::check {

/// The key of a SARIF result's partialFingerprints that holds a finding's
/// fingerprint; the version names how the fingerprint is made.
inline constexpr const char* kSarifFingerprintKey = "kestrelwood/v1";

/// A multiset of fingerprints. Two findings of one rule on lines with the
/// same text (the same open CIDR in two resources of a file) share a
/// fingerprint; a baseline that held one of them knows one, so a second
/// copy added later is still new.
class KnownFindings {
 public:
  void add(const std::string& fingerprint) { ++left_[fingerprint]; }
  /// Whether a finding with `fingerprint` is known; each known one answers
  /// true once.
  bool take(const std::string& fingerprint);
  std::size_t size() const;

 private:
  std::map<std::string, std::size_t, std::less<>> left_;
};

/// The fingerprints of `document`'s findings. A SARIF log ("version"
/// "2.1.0" and "runs") contributes the results of its kestrelwood-review
/// runs, except those marked "absent"; a JSON report (an object with a
/// "findings" array and "counts") its findings. Throws std::invalid_argument
/// with the end of a sentence that starts "the baseline FILE ..." when the
/// document is neither, or when a finding in it has no fingerprint.
KnownFindings knownFindingsOf(const nlohmann::json& document);

}  // namespace kestrelwood::check
