#include "service/core/history/review_id.hpp"

#include <algorithm>
#include <random>

namespace kestrelwood::history {

std::string newReviewId() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device random;  // the kernel's random source on Linux
  std::string id;
  id.reserve(kReviewIdLength);
  while (id.size() < kReviewIdLength) {
    const auto bits = random();
    for (int shift = 0; shift < 32 && id.size() < kReviewIdLength; shift += 4) id.push_back(kHex[(bits >> shift) & 0xf]);
  }
  return id;
}

bool isReviewId(std::string_view text) {
  return text.size() == kReviewIdLength &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace kestrelwood::history
