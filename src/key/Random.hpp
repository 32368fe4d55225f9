#pragma once

#include <cstddef>
#include <cstdint>

// The process's one source of random draws. Every draw is below 2^31.
//
// Draws come from the kernel's CSPRNG: a generator with a fixed seed would make
// every key predictable from the second in which it was made.
//
// Safe to call from any thread: a mutex serialises the draws, so long work
// generating a key and the creation dialog's timer on the window's thread may
// draw at the same time. Each call's draws are one unbroken run.

// The one initialisation of the source at start-up. Fails loudly (throws
// std::runtime_error) when the kernel cannot supply randomness.
void InitRandomSource();

// The next raw draw, 0 to 2^31 - 1.
uint32_t NextRandomDraw();

// The next `count` raw draws into `out`, as that many NextRandomDraw calls
// would give them: for work that needs millions of draws at once.
void NextRandomDraws(uint32_t* out, size_t count);

// (now + draw mod n) mod 2^32, reduced mod n; n from 1 to 2^31.
uint32_t RandomBelow(uint32_t n);
