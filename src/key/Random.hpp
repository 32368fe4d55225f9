#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// A source of random draws, every draw below 2^31, and of the clock's seconds
// that RandomBelow mixes in. The program has one, shared by key generation
// and the creation dialog's timer, and hands it to both.
//
// The program's source draws from the kernel's CSPRNG: a generator with a
// fixed seed would make every key predictable from the second in which it
// was made.
//
// Safe to call from any thread: a mutex serialises the draws, so long work
// generating a key and the creation dialog's timer on the window's thread may
// draw at the same time. Each call's draws are one unbroken run.
class RandomSource {
public:
    using Values = std::function<uint32_t()>;

    // The kernel's CSPRNG and the system clock.
    RandomSource();
    // A repeatable source, for tests and benchmarks: `generator`'s values,
    // reduced to 31 bits, as the draws, and `clock` (when given) in place of
    // the system clock. Both are called under the source's lock, so they may
    // keep state, and must not draw.
    explicit RandomSource(Values generator, Values clock = {});
    ~RandomSource();
    RandomSource(const RandomSource&) = delete;
    RandomSource& operator=(const RandomSource&) = delete;

    // The one initialisation at start-up: the first piece of the kernel's
    // randomness, taken now. Fails loudly (throws std::runtime_error) when
    // the kernel cannot supply it.
    void Init();

    // The next raw draw, 0 to 2^31 - 1.
    uint32_t Draw();
    // The next `count` raw draws into `out`, as that many Draw calls would
    // give them: for work that needs millions of draws at once.
    void Draws(uint32_t* out, size_t count);
    // The clock's seconds, wrapped to 32 bits.
    uint32_t Now();

private:
    class Kernel;

    std::mutex mutex_;
    std::unique_ptr<Kernel> kernel_;  // none for a repeatable source
    Values generator_;
    Values clock_;
};

// The process's shared source, drawn from the kernel: what a KeyFile made
// without a source of its own draws from.
RandomSource& SharedRandomSource();

// (now + draw mod n) mod 2^32, reduced mod n; n from 1 to 2^31.
uint32_t RandomBelow(RandomSource& random, uint32_t n);
