#pragma once
// The id of a review: 32 lowercase hex digits from the system's random
// source. A stored review is found by it, and a review job carries the same
// id, so it is checked for its exact shape before it names a file.
#include <string>
#include <string_view>

namespace kestrelwood::history {

inline constexpr std::size_t kReviewIdLength = 32;

/// A fresh id (128 random bits).
std::string newReviewId();

/// True for exactly kReviewIdLength lowercase hex digits, nothing else.
bool isReviewId(std::string_view text);

}  // namespace kestrelwood::history
