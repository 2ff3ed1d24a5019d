#pragma once
// The request records the page sends, read from JSON text. A body that is
// not the record (not JSON, a field missing or of the wrong type) throws a
// BadRequest ReviewError whose sentence names the field.
#include <cstddef>
#include <optional>
#include <string>

namespace kestrelwood::api {

/// The body of /validate-repo and /branches.
struct PathRequest {
  std::string path;
};

struct ReviewRequest {
  std::string path;
  std::string baseBranch;
  std::string targetBranch;                // empty: the checked-out branch
  std::optional<std::string> projectType;  // absent: detect from the change
  std::optional<std::string> aiProvider;   // absent or "auto": the default provider
};

struct ApplySuggestionRequest {
  std::string repoPath;
  std::string filePath;
  int lineNumber = 0;
  std::string suggestion;
};

/// The body of /dismiss; `reason` is empty when left out.
struct DismissRequest {
  std::string repoPath;
  std::string fingerprint;  // 16 lowercase hex digits
  std::string reason;
};

/// The body of /undismiss.
struct UndismissRequest {
  std::string repoPath;
  std::string fingerprint;
};

/// The longest reason a dismissal keeps, in characters.
inline constexpr std::size_t kMaxDismissReasonCharacters = 1000;

PathRequest readPathRequest(const std::string& body);
ReviewRequest readReviewRequest(const std::string& body);
ApplySuggestionRequest readApplySuggestionRequest(const std::string& body);
DismissRequest readDismissRequest(const std::string& body);
UndismissRequest readUndismissRequest(const std::string& body);

}  // namespace kestrelwood::api
