#pragma once

#include <cstdint>

class KeyFile;

// How a call runs, where it must not be left to the machine: tests and
// measurements reach every path of the keystream on any processor with it.
// The program leaves them all to the machine.
struct KeystreamOptions {
    // The kernels for vectors of this many bytes (16 or 32) instead of the
    // widest this processor runs; 0, or a width it cannot run, leaves the
    // choice to the processor. KeystreamVectorsAvailable tells which run.
    int vectorBytes = 0;
    // Share every call among exactly this many threads (1 to 8), however
    // small: the call is cut into that many pieces at exact fractions of its
    // length, instead of into pieces of a fixed size, so that the cuts fall
    // anywhere in the segments' cycles. 0 leaves it to the machine.
    int threads = 0;
    // The last-level cache's size in bytes. A key larger than it is applied a
    // group of segments at a time, each group a fraction of the cache, over a
    // stretch of the data before the next group, so that the segments are
    // read again from the cache rather than from memory. 0 leaves it to the
    // size the system reports; a negative value treats every key as fitting.
    int64_t cacheBytes = 0;
    // Bytes of data one such group covers before the next takes over; 0
    // leaves it to the keystream.
    int64_t stretchBytes = 0;
};

// Whether this processor runs the kernels for vectors of `bytes` bytes.
bool KeystreamVectorsAvailable(int bytes);

// Adds (or, with `subtract`, removes) the next `count` keystream bytes to
// `bytes` in place and advances the key's positions. Each keystream byte is the
// sum mod 256 of one byte of every segment, each read at its own position,
// which is reduced modulo the segment's length only when it is used and found
// not below it. Segments of length 0 contribute nothing.
// A large call is shared out among the machine's cores; one call runs at a
// time, from whichever thread makes it.
void ApplyKeystream(KeyFile& key, uint8_t* bytes, int64_t count, bool subtract,
                    const KeystreamOptions& options = {});

// The byte-at-a-time form of the same stream: the definition the fast form is
// checked against.
void ApplyKeystreamReference(KeyFile& key, uint8_t* bytes, int64_t count, bool subtract);
