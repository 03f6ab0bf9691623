// Several Live commands asked at once: what the snapshot, the coalescing worker and other walks
// over the set send so that Live answers them together, and the outcome of each.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "json/json.h"

namespace corvalink {

struct LiveRequest {
  std::string type;
  Json params;
};

// The failure of a command that was written to Live and that Live did not answer in time. Live
// may still carry it out: it may sit unread in a stalled Live's socket.
class LiveNoAnswer : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One command's outcome: its result, or the text that LiveClient::cmd would have thrown.
struct LiveOutcome {
  Json result;
  bool failed = false;
  bool unanswered = false;  // failed because Live did not answer in time (see LiveNoAnswer)
  std::string error;

  // The result, or the error thrown as cmd throws it.
  Json take() {
    if (failed && unanswered) throw LiveNoAnswer(error);
    if (failed) throw std::runtime_error(error);
    return std::move(result);
  }
};

// One Live command: what LiveClient::cmd does. Tests put their own in its place.
using LiveCommand = std::function<Json(const std::string& type, const Json& params)>;
// Commands sent together and answered in order, one outcome per request.
using LiveBatch = std::function<std::vector<LiveOutcome>(const std::vector<LiveRequest>& requests)>;

// A batch sent through `cmd` one command after the other: for tests, and for links that cannot
// have several commands in flight.
inline LiveBatch one_at_a_time(LiveCommand cmd) {
  return [cmd = std::move(cmd)](const std::vector<LiveRequest>& requests) {
    std::vector<LiveOutcome> out(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
      try {
        out[i].result = cmd(requests[i].type, requests[i].params);
      } catch (const LiveNoAnswer& e) {
        out[i].failed = out[i].unanswered = true;
        out[i].error = e.what();
      } catch (const std::exception& e) {
        out[i].failed = true;
        out[i].error = e.what();
      }
    }
    return out;
  };
}

}  // namespace corvalink
