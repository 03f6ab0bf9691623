// Allocator policy for the process: large replies from Live and large snapshots are built and
// freed again and again, so freed memory is kept for reuse while requests come, instead of being
// handed back to the system and faulted in afresh on the next one; once the process has been
// idle for a while, what a burst left free is handed back.
#pragma once

#include <thread>

namespace corvalink {

// Sets the C library's allocator options (once per process).
void tune_allocator();

// The idle trimmer: a thread that hands back what a burst left free once memory in use has held
// still for a while. Its owner starts it and its destructor stops and joins it. Where the C
// library has no such call (anything but glibc), start() does nothing.
class IdleTrimmer {
 public:
  IdleTrimmer() = default;
  ~IdleTrimmer() { stop(); }
  IdleTrimmer(const IdleTrimmer&) = delete;
  IdleTrimmer& operator=(const IdleTrimmer&) = delete;

  void start();
  void stop();

 private:
  std::jthread thread_;
};

// Hands every free page of every heap back to the system now; true when any was.
bool release_free_memory();

}  // namespace corvalink
