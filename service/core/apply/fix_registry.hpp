#pragma once
// The fixes of the reviews this service process ran, kept so that a later
// apply request (which carries no replacement text) can find them again.
#include <compare>
#include <cstddef>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "service/core/review/finding.hpp"

namespace kestrelwood::apply {

/// What the page sends back about a suggestion, and so what a fix is found by.
struct FixKey {
  std::string workTree;  // the top of the working tree, as GitRepository::workTree() gives it
  std::string file;      // relative to workTree
  int line = 0;          // the suggestion's line
  std::string message;   // the exact suggestion message
  auto operator<=>(const FixKey&) const = default;
};

/// Thread-safe. Holds at most `capacity` fixes and forgets the oldest
/// remembered first, so a long-running service does not grow without end.
class FixRegistry {
 public:
  static constexpr std::size_t kDefaultCapacity = 100'000;

  explicit FixRegistry(std::size_t capacity = kDefaultCapacity);
  FixRegistry(const FixRegistry&) = delete;
  FixRegistry& operator=(const FixRegistry&) = delete;

  /// Remembering a key again replaces its fix and makes it the newest.
  void remember(const FixKey& key, review::Fix fix);
  std::optional<review::Fix> find(const FixKey& key) const;
  std::size_t size() const;

 private:
  struct Entry {
    FixKey key;
    review::Fix fix;
  };
  using Age = std::list<Entry>;
  // Orders the index by the key stored in the list node, so each key is held once.
  struct KeyLess {
    using is_transparent = void;
    bool operator()(const FixKey* a, const FixKey* b) const { return *a < *b; }
    bool operator()(const FixKey* a, const FixKey& b) const { return *a < b; }
    bool operator()(const FixKey& a, const FixKey* b) const { return a < *b; }
  };

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  Age entries_;  // oldest first
  std::map<const FixKey*, Age::iterator, KeyLess> index_;
};

}  // namespace kestrelwood::apply
