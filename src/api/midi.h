// The MIDI route: POST /api/midi plays one symbolic message through the bridge's MIDI source.
#pragma once

#include "api/services.h"
#include "http/routes.h"

namespace corvalink {

Reply post_midi(CoreMidiOut& midi, Request& req);

}  // namespace corvalink
