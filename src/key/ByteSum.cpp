/*
 * Adds bytes onto `sum`, wrapping modulo 2^32, so calls can chain.
 */
#include "key/ByteSum.hpp"

uint32_t ByteSum(const uint8_t* bytes, size_t count, uint32_t sum) {
    for (size_t i = 0; i < count; ++i) {
        sum += bytes[i];
    }
    return sum;
}
