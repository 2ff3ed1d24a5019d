#include "service/core/jobs/job_id.hpp"

#include <cstdint>
#include <mutex>
#include <random>

namespace kestrelwood::jobs {

std::string newJobId() {
  // std::random_device reads the kernel's random source (getrandom or
  // /dev/urandom) on Linux; one device is shared, so calls are serialised.
  static std::mutex mutex;
  static std::random_device device;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(32);
  std::lock_guard lock(mutex);
  for (int word = 0; word < 4; ++word) {
    std::uint32_t bits = device();
    for (int nibble = 0; nibble < 8; ++nibble, bits >>= 4) id.push_back(kHex[bits & 0xf]);
  }
  return id;
}

}  // namespace kestrelwood::jobs
