// The smooth-device flag, written by each snapshot build and read without a lock.
#include "live/smooth_state.h"

std::atomic<bool> g_smooth_active{false};
