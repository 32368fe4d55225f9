#pragma once

// What the keystream's kernels are made of: N segment runs summed a vector at
// a time, and the choice between the 16- and 32-byte builds of a kernel. The
// retired keystream in bench/ builds its kernels from the same pieces, so the
// two are measured with the same code generation.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/Vectors.hpp"

// A kernel's N run pointers as local copies: the kernel's stores may then not
// make the compiler reload them.
template <int N>
struct LocalRuns {
    explicit LocalRuns(const uint8_t* const* runs) {
        for (int j = 0; j < N; ++j) {
            at[j] = runs[j];
        }
    }
    const uint8_t* at[N];
};

// Sets `sum` to the sum of the N runs' vectors at `at`. (Handed back through a
// reference: a 32-byte vector returned by value would change the calling
// convention of code not built for AVX.)
template <typename V, int N>
[[gnu::always_inline]] inline void SumOfRuns(const uint8_t* const* runs, size_t at, V& sum) {
    std::memcpy(&sum, runs[0] + at, sizeof(V));
    for (int j = 1; j < N; ++j) {
        V v;
        std::memcpy(&v, runs[j] + at, sizeof(V));
        sum += v;
    }
}

// The sum of the N runs' bytes at `at`, wrapping.
template <int N>
[[gnu::always_inline]] inline uint8_t SumOfRunBytes(const uint8_t* const* runs, size_t at) {
    uint8_t sum = 0;
    for (int j = 0; j < N; ++j) {
        sum = static_cast<uint8_t>(sum + runs[j][at]);
    }
    return sum;
}

#if defined(__x86_64__) || defined(__i386__)
// The compiler can build 32-byte kernels (functions with target "avx2").
#define BRIMVAULT_HAVE_AVX2 1
#endif

// Of a code's kernels built for 16-byte vectors and, where the compiler can,
// for 32-byte ones (else nullptr): those for `bytes`-byte vectors, or nullptr
// when there are none or this processor cannot run them.
template <class Kernels>
const Kernels* KernelsOfWidth(int bytes, const Kernels& wide16, const Kernels* wide32) {
    if (bytes == 16) {
        return &wide16;
    }
    if (bytes == 32 && wide32 != nullptr && __builtin_cpu_supports("avx2")) {
        return wide32;
    }
    return nullptr;
}

// The widest kernels this processor runs.
template <class Kernels>
const Kernels& WidestKernels(const Kernels& wide16, const Kernels* wide32) {
    const Kernels* wide = KernelsOfWidth(32, wide16, wide32);
    return wide != nullptr ? *wide : wide16;
}
