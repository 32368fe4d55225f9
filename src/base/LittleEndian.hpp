/*
 * Moves numbers one byte at a time, so host byte order and buffer alignment do not matter.
 */
#pragma once

#include <cstdint>

// Numbers in the program's files are 32-bit little-endian.

inline void PutLittleEndian32(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
}

inline uint32_t GetLittleEndian32(const uint8_t* in) {
    // Widened before shifting: 0x80 promoted to int and shifted by 24 would reach the sign bit.
    return uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
}
