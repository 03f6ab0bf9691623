// The jam step of the POST pipeline: maps the path and body to a class, then asks the decision.
#include "jam/jam.h"
#include "jam/jam_gate.h"
#include "jam/jam_state.h"
#include "json/lenient.h"

namespace corvalink {

namespace {

constexpr std::string_view kTransportPaths[] = {"/api/transport", "/api/scene", "/api/arrangement",
                                                "/api/browser",   "/api/track", "/api/learn"};

bool is_transport_path(std::string_view path) {
  for (std::string_view p : kTransportPaths) {
    if (p == path) return true;
  }
  return false;
}

}  // namespace

JamGateClass jam_gate_classify(std::string_view path, const Json& body) {
  JamGateClass g;
  if (path == "/api/jam" || path == "/api/journal") {
    g.skipped = true;
    return g;
  }
  g.track_index = lenient_int(body.at("track_index"), -1);
  const std::string action = body.at("action").as_string_or("");
  if (is_transport_path(path)) {
    g.action_class = "transport";
  } else if (path == "/api/clip" || path == "/api/clip/notes") {
    g.action_class = "clip";
    g.destructive = action == "delete" || action == "clear" || action == "delete_clip";
  } else if (path == "/api/mixer") {
    g.action_class = action == "send" ? "fx" : "mixer";
  } else if (path == "/api/device") {
    g.action_class = "fx";
    g.destructive = action == "delete" || action == "remove";
  } else if (path == "/api/midi") {
    g.action_class = "keys";
  } else {
    g.action_class = "admin";
  }
  return g;
}

}  // namespace corvalink
