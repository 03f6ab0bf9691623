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

// The page answered for "/" when no web root was found: the bridge runs, the app is missing.
inline constexpr std::string_view kMissingAppPage =
    "<!doctype html><html lang=\"fr\"><head><meta charset=\"utf-8\">"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
    "<link rel=\"icon\" href=\"/icon.svg\"><title>Corvalink</title></head><body>"
    "<h1>Application web introuvable</h1>"
    "<p>Le pont Corvalink fonctionne, mais il n’a trouvé aucun dossier contenant index.html : ni à côté "
    "du programme, ni au-dessus, ni dans le dossier où il a été lancé.</p></body></html>";
inline constexpr const char* kMissingAppContentType = "text/html; charset=utf-8";

}  // namespace corvalink
