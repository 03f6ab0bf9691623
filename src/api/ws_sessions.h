// WsSessions: the open WebSocket sessions and who opened each, for the messages whose content
// depends on the reader (the jam state carries the reader's own rights).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ws/client.h"

namespace corvalink {

// Who opened a session: the id it named, the jam secret it carried, and whether it is this
// machine's user. Its messages are judged on these as the jam state stands at each one.
struct WsSessionInfo {
  std::string claimed_id;
  std::string secret;
  bool loopback = false;
};

class WsSessions {
 public:
  using Entry = std::pair<std::shared_ptr<WsClient>, WsSessionInfo>;

  void join(const std::shared_ptr<WsClient>& client, WsSessionInfo info);
  void leave(const std::shared_ptr<WsClient>& client);
  // A copy, so that the caller may write to the clients without holding the registry's lock.
  std::vector<Entry> list() const;

 private:
  mutable std::mutex mu_;  // guards entries_; taken alone
  std::vector<Entry> entries_;
};

}  // namespace corvalink
