#pragma once
// Event listeners registered by the page: event name → (listener id, page
// handler id). Any thread.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelwood {

class EventRegistry {
 public:
  struct Listener {
    std::uint32_t id;       // answered to "listen", named by "unlisten"
    std::uint32_t handler;  // the page's callback id "_<handler>"
  };

  std::uint32_t listen(const std::string& event, std::uint32_t handler);
  /// False when no such listener exists.
  bool unlisten(const std::string& event, std::uint32_t id);
  std::vector<Listener> listeners(const std::string& event) const;

 private:
  mutable std::mutex mutex_;
  std::uint32_t nextId_ = 1;
  std::map<std::string, std::vector<Listener>, std::less<>> byEvent_;
};

}  // namespace kestrelwood
