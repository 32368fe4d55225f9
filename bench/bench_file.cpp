// EncryptFile and MeasureFile on a 256 MiB file, beside a plain copy of the
// same file through a block of the same size.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchKey.hpp"
#include "cipher/Brimvault.hpp"
#include "key/KeyFile.hpp"
#include "key/Progress.hpp"
#include "key/Random.hpp"
#include "platform/file/File.hpp"

namespace {

constexpr int64_t kFileBytes = int64_t{256} << 20;
constexpr int64_t kBlock = 8388608;

// A 256 MiB file of random bytes in a folder of its own, removed at exit.
class BenchFiles {
public:
    BenchFiles() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brimvault-bench-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        std::vector<uint8_t> block(kBlock);
        std::mt19937_64 gen(3);
        platform::File out = platform::File::CreateOrEmpty(Source());
        for (int64_t done = 0; done < kFileBytes; done += kBlock) {
            for (auto& b : block) {
                b = static_cast<uint8_t>(gen());
            }
            out.Write(block.data(), kBlock);
        }
    }
    ~BenchFiles() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    Text Source() const { return folder_ + "/plain"; }
    Text Destination() const { return folder_ + "/out"; }

private:
    std::string folder_;
};

BenchFiles& Files() {
    static BenchFiles files;
    return files;
}

// Made before the first benchmark, so that no timing includes writing it.
[[maybe_unused]] const BenchFiles& kMadeAtStart = Files();

void BM_EncryptFile(benchmark::State& state) {
    KeyFile key =
        MakeBenchKey(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
    Brimvault vault;
    vault.keyFile = &key;
    for (auto _ : state) {
        if (vault.EncryptFile(Files().Source(), Files().Destination()) != 0) {
            state.SkipWithError("EncryptFile failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_EncryptFile)
    ->Name("EncryptFile")
    ->ArgNames({"segments", "keyfile"})
    ->Args({10, 1000000})
    ->Args({50, 20000000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same with a Progress that takes every report as the progress window's
// runner does, beside the plain call above: the hook costs one call per block.
void BM_EncryptFileReporting(benchmark::State& state) {
    KeyFile key =
        MakeBenchKey(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
    Brimvault vault;
    vault.keyFile = &key;
    std::atomic<uint64_t> done{0};
    Progress progress;
    progress.onBlock = [&](uint64_t bytes, uint64_t) { done.store(bytes); };
    vault.progress = &progress;
    for (auto _ : state) {
        if (vault.EncryptFile(Files().Source(), Files().Destination()) != 0) {
            state.SkipWithError("EncryptFile failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_EncryptFileReporting)
    ->Name("EncryptFile/reporting")
    ->ArgNames({"segments", "keyfile"})
    ->Args({10, 1000000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MeasureFile(benchmark::State& state) {
    Brimvault vault;
    for (auto _ : state) {
        if (vault.MeasureFile(Files().Source()) != 0) {
            state.SkipWithError("MeasureFile failed");
        }
        benchmark::DoNotOptimize(vault.byteSum);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_MeasureFile)->Name("MeasureFile")->Unit(benchmark::kMillisecond)->UseRealTime();

// What the system allows for moving the file through one block: read a block,
// write it, nothing else.
void BM_PlainCopy(benchmark::State& state) {
    auto block = std::make_unique<uint8_t[]>(kBlock);
    for (auto _ : state) {
        platform::File in = platform::File::OpenForReading(Files().Source());
        platform::File out = platform::File::CreateOrEmpty(Files().Destination(), &in);
        for (int64_t done = 0; done < kFileBytes; done += kBlock) {
            if (in.Read(block.get(), kBlock) != kBlock ||
                out.Write(block.get(), kBlock) != kBlock) {
                state.SkipWithError("copy failed");
            }
        }
        out.Close();
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_PlainCopy)->Name("PlainCopy")->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading alone, the floor for MeasureFile.
void BM_PlainRead(benchmark::State& state) {
    auto block = std::make_unique<uint8_t[]>(kBlock);
    for (auto _ : state) {
        platform::File in = platform::File::OpenForReading(Files().Source());
        for (int64_t done = 0; done < kFileBytes; done += kBlock) {
            if (in.Read(block.get(), kBlock) != kBlock) {
                state.SkipWithError("read failed");
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_PlainRead)->Name("PlainRead")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
