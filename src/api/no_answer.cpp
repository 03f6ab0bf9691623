// The 504 answer and the "err" members of a command Live left unanswered.
#include "api/no_answer.h"

namespace corvalink {

Reply live_no_answer_reply() {
  Reply reply = error_reply(kLiveNoAnswerStatus, kLiveNoAnswerText);
  reply.body["code"] = kLiveNoAnswerCode;
  return reply;
}

void mark_no_answer(Json& err) {
  err["message"] = kLiveNoAnswerText;
  err["code"] = kLiveNoAnswerCode;
}

}  // namespace corvalink
