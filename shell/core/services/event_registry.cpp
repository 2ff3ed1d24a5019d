/*
 * Keeps for each event name its listeners in the order they registered, with every access under
 * one mutex. Ids come from a single counter shared by all events.
 */
#include "shell/core/services/event_registry.hpp"

#include <algorithm>

namespace kestrelwood {

std::uint32_t EventRegistry::listen(const std::string& event, std::uint32_t handler) {
  std::lock_guard lock(mutex_);
  const std::uint32_t id = nextId_++;
  byEvent_[event].push_back({id, handler});
  return id;
}

bool EventRegistry::unlisten(const std::string& event, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  auto it = byEvent_.find(event);
  if (it == byEvent_.end()) return false;
  auto& list = it->second;
  const auto before = list.size();
  list.erase(std::remove_if(list.begin(), list.end(), [id](const Listener& l) { return l.id == id; }), list.end());
  return list.size() != before;
}

// Returns a copy, so the caller can walk it without the lock while other threads add or remove
// listeners.
std::vector<EventRegistry::Listener> EventRegistry::listeners(const std::string& event) const {
  std::lock_guard lock(mutex_);
  auto it = byEvent_.find(event);
  return it == byEvent_.end() ? std::vector<Listener>{} : it->second;
}

}  // namespace kestrelwood
