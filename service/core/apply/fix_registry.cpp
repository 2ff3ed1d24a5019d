#include "service/core/apply/fix_registry.hpp"

#include <iterator>
#include <utility>

namespace kestrelwood::apply {

FixRegistry::FixRegistry(std::size_t capacity) : capacity_(capacity) {}

void FixRegistry::remember(const FixKey& key, review::Fix fix) {
  if (capacity_ == 0) return;
  std::lock_guard lock(mutex_);
  if (auto found = index_.find(key); found != index_.end()) {
    const auto node = found->second;
    node->fix = std::move(fix);
    entries_.splice(entries_.end(), entries_, node);
    return;
  }
  if (entries_.size() == capacity_) {
    index_.erase(&entries_.front().key);
    entries_.pop_front();
  }
  entries_.push_back(Entry{key, std::move(fix)});
  const auto node = std::prev(entries_.end());
  index_.emplace(&node->key, node);
}

std::optional<review::Fix> FixRegistry::find(const FixKey& key) const {
  std::lock_guard lock(mutex_);
  const auto found = index_.find(key);
  if (found == index_.end()) return std::nullopt;
  return found->second->fix;
}

std::size_t FixRegistry::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace kestrelwood::apply
