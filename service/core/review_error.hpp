#pragma once
// The one error type of the review core. Its text is a sentence meant for
// the user: the service sends it as the `error` of a failure body.
#include <stdexcept>
#include <string>

namespace kestrelwood::review {

enum class ErrorKind {
  BadRequest,       // the request cannot be served as asked (status 400)
  NothingToReview,  // the target holds no change against the base (status 400; a pipeline check passes)
  ProviderFailure,  // the reviewer failed (status 500)
  Cancelled,        // the review was stopped by its client (status 499)
};

class ReviewError : public std::runtime_error {
 public:
  ReviewError(ErrorKind kind, const std::string& sentence) : std::runtime_error(sentence), kind_(kind) {}
  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

/// The status an answer to a failed review carries for `kind`.
inline int statusOf(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::ProviderFailure: return 500;
    case ErrorKind::Cancelled: return 499;
    case ErrorKind::BadRequest:
    case ErrorKind::NothingToReview: break;
  }
  return 400;
}

inline ReviewError cancelled() { return {ErrorKind::Cancelled, "The review was cancelled."}; }

inline ReviewError badRequest(const std::string& sentence) { return {ErrorKind::BadRequest, sentence}; }

}  // namespace kestrelwood::review
