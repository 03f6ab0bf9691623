// What a phone is told of a command that Live did not answer in time: Live may still carry it
// out (the command sits in its socket), so the answer says so instead of a plain failure, with a
// code the web app can tell apart from other errors. The same text and code over HTTP and in
// WebSocket "err" messages.
#pragma once

#include "http/routes.h"
#include "json/json.h"

namespace corvalink {

inline constexpr int kLiveNoAnswerStatus = 504;  // Gateway Timeout: the upstream, Live, is late
inline constexpr const char* kLiveNoAnswerCode = "live_no_answer";
inline constexpr const char* kLiveNoAnswerText =
    "Live n'a pas répondu à temps et peut encore exécuter la commande"
    " · Live did not answer in time and may still carry out the command";

// {"code":"live_no_answer","error":kLiveNoAnswerText,"ok":false} with status 504.
Reply live_no_answer_reply();
// Adds the text (as "message") and the code to a WebSocket "err" message.
void mark_no_answer(Json& err);

}  // namespace corvalink
