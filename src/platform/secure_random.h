// Random numbers fit for secrets (PINs, tokens), from the operating system's generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvalink {

void secure_random_bytes(void* out, std::size_t n);

// `bytes` random bytes as 2 * `bytes` lowercase hex digits.
std::string secure_random_hex(std::size_t bytes);

// Uniform in [0, `bound`), without the bias of a plain modulo.
std::uint32_t secure_random_below(std::uint32_t bound);

}  // namespace corvalink
