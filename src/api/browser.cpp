// Browser routes. Categories, paths and item URIs are Live's: they pass through unchanged.
#include "api/browser.h"

#include <string>
#include <string_view>

#include "api/fields.h"
#include "live/live_protocol.h"

namespace corvalink {

namespace {

constexpr std::string_view kMissingUri = "Missing browser item uri";
constexpr const char* kDefaultCategory = "instruments";

}  // namespace

Reply get_browser(const ControlServices& services, const Request& req) {
  const std::string path = query_text(req, "path", "");
  Json params = Json::object();
  if (!path.empty()) {
    params[live_key::kPath] = path;
    return ok_result(services.live.cmd(live_cmd::kGetBrowserItemsAtPath, params));
  }
  params[live_key::kCategoryType] = query_text(req, "category", kDefaultCategory);
  return ok_result(services.live.cmd(live_cmd::kGetBrowserTree, params));
}

Reply post_browser(const ControlServices& services, Request& req) {
  const Json& b = req.body;
  const std::string uri = text_field(b, "uri");
  if (uri.empty()) return error_reply(400, kMissingUri);
  Json params = Json::object();
  params[live_key::kTrackIndex] = lenient_int(b.at("track_index"), 0);
  params[live_key::kItemUri] = uri;
  // A pad note the client really gave loads into that pad; anything else loads onto the track.
  const Json& pad = b.at("pad_note");
  const char* command = live_cmd::kLoadBrowserItem;
  if (is_numeric(pad)) {
    params[live_key::kPadNote] = lenient_int(pad, kDefaultPadNote);
    command = live_cmd::kLoadDrumPad;
  }
  Json result = services.live.cmd(command, params);
  services.snapshot.invalidate_cache();
  return ok_result(std::move(result));
}

}  // namespace corvalink
