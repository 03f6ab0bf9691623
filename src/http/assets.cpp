// The manifest, built once.
#include "http/assets.h"

namespace corvalink {

// Builds the manifest in a lambda on the first call and returns a reference to that same object
// afterwards; initialising a local static is thread-safe, so connection threads may call this
// concurrently.
const Json& web_manifest() {
  static const Json manifest = [] {
    Json m = Json::object();
    m["name"] = "Corvalink \xE2\x80\x94 Studio Console";  // U+2014 em dash
    m["short_name"] = "Corvalink";
    m["start_url"] = "/";
    m["display"] = "fullscreen";
    m["orientation"] = "landscape";
    m["background_color"] = "#0c0c0e";
    m["theme_color"] = "#141418";
    Json icon = Json::object();
    icon["src"] = "/icon.png";
    icon["sizes"] = "512x512";
    icon["type"] = "image/png";
    m["icons"].push_back(icon);
    return m;
  }();
  return manifest;
}

}  // namespace corvalink
