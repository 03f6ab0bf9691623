// Built-in web-app assets served even when the web root has no such files.
#pragma once

#include <string_view>

#include "json/json.h"

namespace corvalink {

// The web-app manifest, answered as JSON for "/manifest.json".
const Json& web_manifest();

// The 489-byte application icon for "/icon.svg": four panes on a red tile.
inline constexpr std::string_view kIconSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\">"
    "<rect width=\"100\" height=\"100\" rx=\"22\" fill=\"#d74e5a\"/>"
    "<rect x=\"22\" y=\"19.25\" width=\"56\" height=\"5.5\" fill=\"#000\"/>"
    "<rect x=\"22\" y=\"75.25\" width=\"56\" height=\"5.5\" fill=\"#000\"/>"
    "<rect x=\"19.25\" y=\"22\" width=\"5.5\" height=\"56\" fill=\"#000\"/>"
    "<rect x=\"75.25\" y=\"22\" width=\"5.5\" height=\"56\" fill=\"#000\"/>"
    "<rect x=\"22\" y=\"46.333\" width=\"56\" height=\"7.333\" fill=\"#000\"/>"
    "<rect x=\"46.333\" y=\"22\" width=\"7.333\" height=\"56\" fill=\"#000\"/>"
    "</svg>";
inline constexpr const char* kIconContentType = "image/svg+xml";

}  // namespace corvalink
