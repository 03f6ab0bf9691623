// Allocator policy for the process: large replies from Live and large snapshots are built and
// freed again and again, so freed memory is kept for reuse while requests come, instead of being
// handed back to the system and faulted in afresh on the next one; once the process has been
// idle for a while, what a burst left free is handed back.
#pragma once

namespace corvalink {

// Sets the C library's allocator options and starts the idle trimmer (once per process).
void tune_allocator();

// Hands every free page of every heap back to the system now; true when any was.
bool release_free_memory();

}  // namespace corvalink
