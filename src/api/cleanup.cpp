// Set cleanup.
#include "api/cleanup.h"

namespace corvalink {

Reply post_cleanup(Services&, Request&) { return error_reply(501, "Not built yet"); }

}  // namespace corvalink
