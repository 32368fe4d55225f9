// Key generation at the largest size the creation dialog offers, beside the
// per-bit draw loop it replaced.

#include <benchmark/benchmark.h>
#include <cstdlib>

#include <atomic>

#include "base/Progress.hpp"
#include "key/KeyFile.hpp"
#include "key/Random.hpp"

namespace {

constexpr uint32_t kTwoPow31 = 0x80000000u;

// The former bit step: one RandomBelow per attempt, retried until a bit of the
// starting value is hit, for every bit to be flipped.
void FlipBitsOneDrawAtATime(KeyFile& key, int32_t percent, RandomSource& random) {
    const uint64_t bits = uint64_t{8} * key.dataLength;
    const uint64_t ones = OnesFor(key.dataLength, percent);
    const bool startFromOnes = ones > uint64_t{4} * key.dataLength;
    const uint64_t flips = startFromOnes ? bits - ones : ones;
    key.data.assign(key.dataLength, startFromOnes ? 0xFF : 0x00);
    for (uint64_t flipped = 0; flipped < flips;) {
        uint64_t h = bits <= kTwoPow31 ? RandomBelow(random, static_cast<uint32_t>(bits))
                                       : ((uint64_t{RandomBelow(random, kTwoPow31)} << 31) |
                                          RandomBelow(random, kTwoPow31)) %
                                             bits;
        uint8_t mask = static_cast<uint8_t>(1u << (h % 8));
        uint8_t& byte = key.data[h / 8];
        if (((byte & mask) != 0) == startFromOnes) {
            byte ^= mask;
            ++flipped;
        }
    }
}

void BM_Generate(benchmark::State& state) {
    RandomSource kernel;
    kernel.Init();
    const int32_t percent = static_cast<int32_t>(state.range(2));
    for (auto _ : state) {
        KeyFile key(kernel);
        if (key.Generate(static_cast<uint32_t>(state.range(0)),
                         static_cast<uint32_t>(state.range(1)), percent) != generate::kSuccess) {
            std::abort();  // no key to measure with
        }
        benchmark::DoNotOptimize(key.data.data());
    }
}

// The same with a Progress taking every report, as the progress window's
// runner does.
void BM_GenerateReporting(benchmark::State& state) {
    RandomSource kernel;
    kernel.Init();
    const int32_t percent = static_cast<int32_t>(state.range(2));
    std::atomic<uint64_t> done{0};
    Progress progress;
    progress.onBlock = [&](uint64_t bytes, uint64_t) { done.store(bytes); };
    for (auto _ : state) {
        KeyFile key(kernel);
        if (key.Generate(static_cast<uint32_t>(state.range(0)),
                         static_cast<uint32_t>(state.range(1)), percent,
                         &progress) != generate::kSuccess) {
            std::abort();  // no key to measure with
        }
        benchmark::DoNotOptimize(key.data.data());
    }
}

void BM_GeneratePerBit(benchmark::State& state) {
    RandomSource kernel;
    kernel.Init();
    const int32_t percent = static_cast<int32_t>(state.range(2));
    for (auto _ : state) {
        KeyFile key(kernel);
        // Percent 0 draws the lengths and positions as Generate does and flips nothing.
        if (key.Generate(static_cast<uint32_t>(state.range(0)),
                         static_cast<uint32_t>(state.range(1)), 0) != generate::kSuccess) {
            std::abort();  // no key to measure with
        }
        FlipBitsOneDrawAtATime(key, percent, kernel);
        benchmark::DoNotOptimize(key.data.data());
    }
}

BENCHMARK(BM_Generate)
    ->Name("Generate/fast")
    ->ArgNames({"segments", "keyfile", "percent"})
    ->Args({100, 100000000, 50})
    ->Args({100, 100000000, 10})
    ->Args({100, 100000000, 33})
    ->Args({100, 100000000, 90})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateReporting)
    ->Name("Generate/reporting")
    ->ArgNames({"segments", "keyfile", "percent"})
    ->Args({100, 100000000, 50})
    ->Args({100, 100000000, 10})
    ->Unit(benchmark::kMillisecond);
// About half a minute a run: one iteration each.
BENCHMARK(BM_GeneratePerBit)
    ->Name("Generate/per_bit_draws")
    ->ArgNames({"segments", "keyfile", "percent"})
    ->Args({100, 100000000, 50})
    ->Args({100, 100000000, 10})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
