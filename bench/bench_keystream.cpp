// The keystream and the byte sum, each beside the plain form it replaces.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "BenchKey.hpp"
#include "cipher/Keystream.hpp"
#include "key/ByteSum.hpp"
#include "key/KeyFile.hpp"
#include "key/Random.hpp"

namespace {

constexpr size_t kBlock = 8388608;  // one file block

std::vector<uint8_t> RandomBlock(size_t n) {
    std::mt19937_64 gen(1);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) {
        b = static_cast<uint8_t>(gen());
    }
    return bytes;
}

template <bool Reference>
void BM_Keystream(benchmark::State& state) {
    KeyFile key =
        MakeBenchKey(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
    std::vector<uint8_t> bytes = RandomBlock(kBlock);
    for (auto _ : state) {
        if (Reference) {
            ApplyKeystreamReference(key, bytes.data(), static_cast<int64_t>(bytes.size()), false);
        } else {
            ApplyKeystream(key, bytes.data(), static_cast<int64_t>(bytes.size()), false);
        }
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["segments"] = static_cast<double>(key.keyCount);
}
BENCHMARK(BM_Keystream<false>)
    ->Name("Keystream/tiled")
    ->ArgNames({"segments", "keyfile"})
    ->Args({10, 1000000})
    ->Args({50, 20000000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystream<true>)
    ->Name("Keystream/per_byte")
    ->ArgNames({"segments", "keyfile"})
    ->Args({10, 1000000})
    ->Args({50, 20000000})
    ->Unit(benchmark::kMillisecond);

// The plain loop the wide sum replaced.
uint32_t PlainByteSum(const uint8_t* bytes, size_t count, uint32_t sum) {
    for (size_t i = 0; i < count; ++i) {
        sum += bytes[i];
    }
    return sum;
}

template <bool Plain>
void BM_ByteSum(benchmark::State& state) {
    const std::vector<uint8_t> bytes = RandomBlock(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        uint32_t sum = Plain ? PlainByteSum(bytes.data(), bytes.size(), 0)
                             : ByteSum(bytes.data(), bytes.size(), 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
// A block that stays in the cache, and 256 MiB that comes from memory.
BENCHMARK(BM_ByteSum<false>)->Name("ByteSum/wide")->Arg(kBlock)->Arg(256 << 20);
BENCHMARK(BM_ByteSum<true>)->Name("ByteSum/plain_loop")->Arg(kBlock)->Arg(256 << 20);

}  // namespace
