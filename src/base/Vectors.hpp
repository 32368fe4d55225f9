#pragma once

#include <cstdint>

// Vectors of 16 and 32 bytes in the compiler's own notation: the same code
// becomes SSE2 or AVX2 depending on the function it is inlined into.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef uint8_t Bytes32 __attribute__((vector_size(32)));
