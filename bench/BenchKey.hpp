#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>

#include "key/KeyFile.hpp"
#include "key/Random.hpp"

// A key made from a fixed seed, so every run measures the same material.
inline KeyFile MakeBenchKey(uint32_t segments, uint32_t keyBytes) {
    std::mt19937 gen(segments);
    RandomSource repeatable([&] { return static_cast<uint32_t>(gen()) >> 1; });
    KeyFile key(repeatable);
    if (key.Generate(segments, keyBytes, 50) != generate::kSuccess) {
        std::abort();  // no key to measure with
    }
    KeyFile made;  // draws its later positions from the shared source
    made = std::move(key);
    return made;
}
