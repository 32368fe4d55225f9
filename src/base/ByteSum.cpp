#include "base/ByteSum.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

uint32_t ByteSum(const uint8_t* bytes, size_t count, uint32_t sum) {
    size_t i = 0;
#if defined(__SSE2__)
    // psadbw against zero adds eight bytes into each 64-bit half; four
    // accumulators keep several additions in flight. 64-bit lanes cannot
    // overflow, and only the low 32 bits of the total matter.
    const __m128i zero = _mm_setzero_si128();
    __m128i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    for (; i + 64 <= count; i += 64) {
        const __m128i* p = reinterpret_cast<const __m128i*>(bytes + i);
        a0 = _mm_add_epi64(a0, _mm_sad_epu8(_mm_loadu_si128(p), zero));
        a1 = _mm_add_epi64(a1, _mm_sad_epu8(_mm_loadu_si128(p + 1), zero));
        a2 = _mm_add_epi64(a2, _mm_sad_epu8(_mm_loadu_si128(p + 2), zero));
        a3 = _mm_add_epi64(a3, _mm_sad_epu8(_mm_loadu_si128(p + 3), zero));
    }
    for (; i + 16 <= count; i += 16) {
        a0 = _mm_add_epi64(
            a0, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)), zero));
    }
    const __m128i all = _mm_add_epi64(_mm_add_epi64(a0, a1), _mm_add_epi64(a2, a3));
    sum += static_cast<uint32_t>(_mm_cvtsi128_si32(all)) +
           static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(all, all)));
#endif
    for (; i < count; ++i) {
        sum += bytes[i];
    }
    return sum;
}
