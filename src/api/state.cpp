// GET /api/state: serves the snapshot cache; a set that cannot be read answers 503 with the
// control script's message.
#include "api/state.h"

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "http/response.h"

namespace corvalink {

namespace {

constexpr int kLiveUnavailableStatus = 503;

// {"ok":true,"data":D} as the Json writer would write it (keys in byte order), around the
// snapshot's text that the cache wrote once for every screen.
constexpr std::string_view kBodyOpen = R"({"data":)";
constexpr std::string_view kBodyClose = R"(,"ok":true})";

}  // namespace

Reply get_state(SnapshotCache& snapshot, const Request& req) {
  auto it = req.query_map.find("full");
  const bool full = it != req.query_map.end() && it->second == "1";
  std::shared_ptr<const std::string> text;
  try {
    text = snapshot.fetch_text(full);
  } catch (const std::exception& e) {
    return error_reply(kLiveUnavailableStatus, e.what());
  }
  Reply reply;
  reply.content_type = kJsonContentType;
  reply.raw_body.reserve(kBodyOpen.size() + text->size() + kBodyClose.size());
  reply.raw_body.append(kBodyOpen).append(*text).append(kBodyClose);
  return reply;
}

}  // namespace corvalink
