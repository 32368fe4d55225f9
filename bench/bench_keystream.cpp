// The keystream beside the one-core tiled form it replaced and beside the
// rate at which the machine can read the key's bytes at all, which bounds it:
// every byte of output needs one byte of every segment. And the byte sum
// beside its plain loop.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "BenchKey.hpp"
#include "BenchStats.hpp"
#include "TiledKeystream.hpp"
#include "base/ByteSum.hpp"
#include "cipher/Keystream.hpp"
#include "cipher/WorkerPool.hpp"
#include "key/KeyFile.hpp"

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

// The keys measured: 10, 50 and 100 segments.
void KeyShapes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"segments", "keyfile"});
    b->Args({10, 1000000});
    b->Args({50, 20000000});
    b->Args({100, 100000000});
}

// kWholeKey: the current form with every key treated as fitting the cache, so
// that each sweep reads every segment (how the form worked before it grouped
// segments by the cache's size).
enum class Form { kShared, kOneCore, kWholeKey, kTiled, kPerByte };

template <Form F>
void BM_Keystream(benchmark::State& state) {
    KeyFile key =
        MakeBenchKey(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
    std::vector<uint8_t> bytes = RandomBlock(kBlock);
    KeystreamOptions options;
    options.threads = F == Form::kOneCore ? 1 : 0;
    options.cacheBytes = F == Form::kWholeKey ? -1 : 0;
    for (auto _ : state) {
        const auto count = static_cast<int64_t>(bytes.size());
        switch (F) {
            case Form::kShared:
            case Form::kOneCore:
            case Form::kWholeKey:
                ApplyKeystream(key, bytes.data(), count, false, options);
                break;
            case Form::kTiled:
                ApplyTiledKeystream(key, bytes.data(), count, false);
                break;
            case Form::kPerByte:
                ApplyKeystreamReference(key, bytes.data(), count, false);
                break;
        }
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    // Key bytes read per second, to set beside KeyRead.
    state.counters["key_bytes"] =
        benchmark::Counter(static_cast<double>(state.iterations() * bytes.size()) * key.keyCount,
                           benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
}
BENCHMARK(BM_Keystream<Form::kShared>)
    ->Name("Keystream/shared")
    ->Apply(KeyShapes)
    ->Apply([](auto* b) { WithSpread(b); }) -> Unit(benchmark::kMillisecond) -> UseRealTime();
BENCHMARK(BM_Keystream<Form::kOneCore>)
    ->Name("Keystream/one_core")
    ->Apply(KeyShapes)
    ->Apply([](auto* b) { WithSpread(b); }) -> Unit(benchmark::kMillisecond) -> UseRealTime();
BENCHMARK(BM_Keystream<Form::kWholeKey>)
    ->Name("Keystream/whole_key_per_sweep")
    ->Apply(KeyShapes)
    ->Apply([](auto* b) { WithSpread(b); }) -> Unit(benchmark::kMillisecond) -> UseRealTime();
BENCHMARK(BM_Keystream<Form::kTiled>)
    ->Name("Keystream/tiled_replaced")
    ->Apply(KeyShapes)
    ->Apply([](auto* b) { WithSpread(b); }) -> Unit(benchmark::kMillisecond) -> UseRealTime();
BENCHMARK(BM_Keystream<Form::kPerByte>)
    ->Name("Keystream/per_byte")
    ->ArgNames({"segments", "keyfile"})
    ->Args({10, 1000000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The bound: the key's bytes read once each (summed, so that nothing but the
// reading costs), on one core and on as many as asked. A keystream at N
// segments can make at most this rate / N bytes of output.
void BM_KeyRead(benchmark::State& state) {
    const KeyFile key = MakeBenchKey(100, 100000000);
    const int threads = static_cast<int>(state.range(0));
    WorkerPool pool;
    uint32_t sums[8] = {};
    for (auto _ : state) {
        pool.Run(threads, [&](int part, int parts) {
            const size_t from = key.data.size() * static_cast<size_t>(part) / parts;
            const size_t to = key.data.size() * static_cast<size_t>(part + 1) / parts;
            sums[part] = ByteSum(key.data.data() + from, to - from, 0);
        });
        benchmark::DoNotOptimize(sums);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * key.data.size()));
}
BENCHMARK(BM_KeyRead)
    ->Name("KeyRead")
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Apply([](auto* b) { WithSpread(b); }) -> Unit(benchmark::kMillisecond) -> UseRealTime();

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
