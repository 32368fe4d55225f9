#pragma once

#include <cstddef>
#include <cstdint>

// Sum of bytes, each taken as 0 to 255, modulo 2^32, continuing from `sum`.
uint32_t ByteSum(const uint8_t* bytes, size_t count, uint32_t sum = 0);
