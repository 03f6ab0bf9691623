// Parameter learn.
#include "api/learn.h"

#include "api/services.h"

namespace corvalink {

Reply post_learn(Services&, Request&) { return error_reply(501, "Not built yet"); }

}  // namespace corvalink
