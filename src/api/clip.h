// Session clips and clip details: POST /api/clip (launch, stop, create, edit, notes, audio
// properties, duplicate, paste), GET /api/clip/notes and GET /api/arrangement/clip (a clip's
// notes or details, with waveform peaks for audio clips).
#pragma once

#include <cstddef>

#include "api/services.h"
#include "http/routes.h"

namespace corvalink {

// Notes a client may write into one clip at once; more answers 400 before Live hears of it.
inline constexpr std::size_t kMaxClipNotes = 16384;

Reply post_clip(const ControlServices& services, Request& req);
Reply get_clip_notes(const ControlServices& services, const Request& req);
Reply get_arrangement_clip(const ControlServices& services, const Request& req);

}  // namespace corvalink
