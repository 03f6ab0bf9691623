// arc4random: glibc 2.36+ and the BSD libcs, backed by getrandom / the kernel.
#include "platform/secure_random.h"

#include <cstdlib>

namespace corvalink {

void secure_random_bytes(void* out, std::size_t n) { ::arc4random_buf(out, n); }

std::uint32_t secure_random_below(std::uint32_t bound) { return ::arc4random_uniform(bound); }

}  // namespace corvalink
