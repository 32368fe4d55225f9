#pragma once

#include <cstdint>

class KeyFile;

// Adds (or, with `subtract`, removes) the next `count` keystream bytes to
// `bytes` in place and advances the key's positions. Each keystream byte is the
// sum mod 256 of one byte of every segment, each read at its own position,
// which is reduced modulo the segment's length only when it is used and found
// not below it. Segments of length 0 contribute nothing.
void ApplyKeystream(KeyFile& key, uint8_t* bytes, int64_t count, bool subtract);

// The byte-at-a-time form of the same stream: the definition the fast form is
// checked against.
void ApplyKeystreamReference(KeyFile& key, uint8_t* bytes, int64_t count, bool subtract);

// Test seam: use the kernels for vectors of `bytes` bytes (16 or 32) instead of
// the widest this processor runs, so that each can be checked wherever it can
// run; 0 restores the processor's choice. False when that width cannot run here.
bool UseKeystreamVectorsForTesting(int bytes);
