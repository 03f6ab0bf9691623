// The MIDI route: POST /api/midi plays one symbolic message through the bridge's MIDI source.
#pragma once

#include "http/routes.h"

Reply post_midi(Request& req);
