// Allocator policy for the process: large replies from Live and large snapshots are built and
// freed again and again, so freed memory is kept for reuse instead of being handed back to the
// system and faulted in afresh on the next request.
#pragma once

namespace corvalink {

void tune_allocator();

}  // namespace corvalink
