// The registry of open sessions and their openers.
#include "api/ws_sessions.h"

#include <algorithm>

namespace corvalink {

void WsSessions::join(const std::shared_ptr<WsClient>& client, WsSessionInfo info) {
  std::lock_guard lock(mu_);
  entries_.emplace_back(client, std::move(info));
}

void WsSessions::leave(const std::shared_ptr<WsClient>& client) {
  std::lock_guard lock(mu_);
  std::erase_if(entries_, [&](const Entry& e) { return e.first == client; });
}

std::vector<WsSessions::Entry> WsSessions::list() const {
  std::lock_guard lock(mu_);
  return entries_;
}

}  // namespace corvalink
