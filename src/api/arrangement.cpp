// Arrangement actions.
#include "api/arrangement.h"

namespace corvalink {

Reply get_arrangement(Services&, const Request&) { return error_reply(501, "Not built yet"); }
Reply post_arrangement(Services&, Request&) { return error_reply(501, "Not built yet"); }

}  // namespace corvalink
