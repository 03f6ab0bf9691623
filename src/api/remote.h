// POST /api/remote: one of a fixed list of Mac actions (Live's menu shortcuts, the Mac's output
// volume, a music player's play/pause, a few keys), each a constant osascript command line.
#pragma once

#include <string_view>

#include "api/journal.h"
#include "http/routes.h"

namespace corvalink {

// The command line of `action`, or an empty view when the remote has no such action.
std::string_view remote_command_line(std::string_view action);

Reply post_remote(Journal& journal, Request& req);

}  // namespace corvalink
