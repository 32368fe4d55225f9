#pragma once

// Seams through which tests reach every path of the keystream on any machine.
// The program never calls them.

// Use the kernels for vectors of `bytes` bytes (16 or 32) instead of the
// widest this processor runs; 0 restores the processor's choice. False when
// that width cannot run here.
bool UseKeystreamVectorsForTesting(int bytes);

// Share every call among exactly `threads` threads (1 to 8), however small:
// the call is cut into that many pieces at exact fractions of its length,
// instead of into pieces of a fixed size, so that the cuts fall anywhere in
// the segments' cycles. 0 restores the machine's choice.
void UseKeystreamThreadsForTesting(int threads);
