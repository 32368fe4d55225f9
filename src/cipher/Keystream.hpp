#pragma once

#include <cstdint>

class KeyFile;

// Adds (or, with `subtract`, removes) the next `count` keystream bytes to
// `bytes` in place and advances the key's positions. Each keystream byte is the
// sum mod 256 of one byte of every segment, each read at its own position,
// which is reduced modulo the segment's length only when it is used and found
// not below it. Segments of length 0 contribute nothing.
// A large call is shared out among the machine's cores; one call runs at a
// time, from whichever thread makes it.
void ApplyKeystream(KeyFile& key, uint8_t* bytes, int64_t count, bool subtract);

// The byte-at-a-time form of the same stream: the definition the fast form is
// checked against.
void ApplyKeystreamReference(KeyFile& key, uint8_t* bytes, int64_t count, bool subtract);
