// Loading the key, encrypting a 1 GiB file and recording it, as the program
// does, beside a plain copy of the same file through a block of the same
// size, with and without a flush: the copy is what the system allows for
// moving the bytes at all. Run them interleaved
// (see the README) so that each figure meets the same load on the machine.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchFiles.hpp"
#include "BenchKey.hpp"
#include "BenchStats.hpp"
#include "base/ByteSum.hpp"
#include "base/Progress.hpp"
#include "cipher/Brimvault.hpp"
#include "cipher/Keystream.hpp"
#include "cipher/Transaction.hpp"
#include "key/KeyFile.hpp"
#include "key/KeyFileStore.hpp"
#include "platform/file/File.hpp"

namespace {

constexpr int64_t kFileBytes = int64_t{1} << 30;
constexpr int64_t kBlock = 8388608;
const SecretBytes kPassword("a pass-phrase-sized password, 40 bytes..");

// The keys measured: 10, 50 and 100 segments.
struct Shape {
    uint32_t segments;
    uint32_t keyFileBytes;
};
constexpr Shape kShapes[] = {{10, 1000000}, {50, 20000000}, {100, 100000000}};

// A 1 GiB file of random bytes and a key file per shape, made once.
BenchFiles& Files() {
    static BenchFiles files(kFileBytes, 3);
    static const bool keysSaved = [] {
        for (const Shape& shape : kShapes) {
            if (SaveKeyFile(MakeBenchKey(shape.segments, shape.keyFileBytes),
                            Path(files.Path("key" + std::to_string(shape.segments))),
                            kPassword) != save_key_file::kSuccess) {
                std::fprintf(stderr, "cannot write the benchmark's key files\n");
                std::exit(1);
            }
        }
        return true;
    }();
    (void)keysSaved;
    return files;
}

Text KeyPath(int64_t segments) {
    return Files().Path("key" + std::to_string(segments));
}

// Loads the key file of the benchmark's shape; false, with the benchmark
// marked as failed, when it cannot.
bool LoadBenchKey(benchmark::State& state, KeyFile& key) {
    if (LoadKeyFile(key, Path(KeyPath(state.range(0))), kPassword) == load_key_file::kSuccess) {
        return true;
    }
    state.SkipWithError("LoadKeyFile failed");
    return false;
}

// Made before the first benchmark, so that no timing includes writing them.
[[maybe_unused]] const BenchFiles& kMadeAtStart = Files();

void KeyShapes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"segments", "keyfile"});
    for (const Shape& shape : kShapes) {
        b->Args({shape.segments, shape.keyFileBytes});
    }
}

// One repetition is one pass over the gibibyte: long enough to time alone.
void OnePassEach(benchmark::internal::Benchmark* b) {
    WithSpread(b)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// What the program does for the first encryption after start: load the key
// file, then encrypt.
void BM_LoadKeyAndEncryptFile(benchmark::State& state) {
    for (auto _ : state) {
        KeyFile key;
        if (!LoadBenchKey(state, key)) {
            break;
        }
        Brimvault vault;
        vault.keyFile = &key;
        if (vault.EncryptFile(Path(Files().Source()), Path(Files().Destination())) !=
            encrypt_file::kSuccess) {
            state.SkipWithError("EncryptFile failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_LoadKeyAndEncryptFile)
    ->Name("LoadKeyAndEncryptFile")
    ->Apply(KeyShapes)
    ->Apply(OnePassEach);

// Read a block, write it, nothing else.
void CopyThroughBlock(benchmark::State& state, bool flush) {
    auto block = std::make_unique<uint8_t[]>(kBlock);
    for (auto _ : state) {
        platform::File in = platform::File::OpenForReading(Path(Files().Source()));
        platform::File out = platform::File::CreateOrEmpty(Path(Files().Destination()), &in);
        for (int64_t done = 0; done < kFileBytes; done += kBlock) {
            if (in.Read(block.get(), kBlock) != kBlock ||
                out.Write(block.get(), kBlock) != kBlock) {
                state.SkipWithError("copy failed");
                break;
            }
        }
        if (flush && !out.Sync()) {
            state.SkipWithError("flush failed");
        }
        out.Close();
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_PlainCopy(benchmark::State& state) {
    CopyThroughBlock(state, false);
}
BENCHMARK(BM_PlainCopy)->Name("PlainCopy")->Apply(OnePassEach);

// The copy that also waits for the disk: the measure for transforms that
// flush their output before they report success.
void BM_PlainCopyFlushed(benchmark::State& state) {
    CopyThroughBlock(state, true);
}
BENCHMARK(BM_PlainCopyFlushed)->Name("PlainCopy/flushed")->Apply(OnePassEach);

// Loading alone: reading, unmasking and checking the key file.
void BM_LoadKeyFile(benchmark::State& state) {
    for (auto _ : state) {
        KeyFile key;
        LoadBenchKey(state, key);
        benchmark::DoNotOptimize(key.data.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_LoadKeyFile)->Name("LoadKeyFile")->Apply(KeyShapes)->Apply([](auto* b) {
    WithSpread(b)->Unit(benchmark::kMillisecond)->UseRealTime();
});

// Encrypting alone with a loaded key, without and with a Progress that takes
// every report as the progress window's runner does: the hook costs one call
// per block, and the plain call must not pay for it.
void EncryptWithLoadedKey(benchmark::State& state, bool reporting) {
    KeyFile key;
    if (!LoadBenchKey(state, key)) {
        return;
    }
    Brimvault vault;
    vault.keyFile = &key;
    std::atomic<uint64_t> done{0};
    Progress progress;
    progress.onBlock = [&](uint64_t bytes, uint64_t) { done.store(bytes); };
    const Progress* reported = reporting ? &progress : nullptr;
    for (auto _ : state) {
        if (vault.EncryptFile(Path(Files().Source()), Path(Files().Destination()), reported) !=
            encrypt_file::kSuccess) {
            state.SkipWithError("EncryptFile failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_EncryptFile(benchmark::State& state) {
    EncryptWithLoadedKey(state, false);
}
BENCHMARK(BM_EncryptFile)->Name("EncryptFile")->Apply(KeyShapes)->Apply(OnePassEach);

void BM_EncryptFileReporting(benchmark::State& state) {
    EncryptWithLoadedKey(state, true);
}
BENCHMARK(BM_EncryptFileReporting)
    ->Name("EncryptFile/reporting")
    ->Apply(KeyShapes)
    ->Apply(OnePassEach);

// What one encryption costs as the program records it: the transform, the
// record and the log saved. The current form takes the encrypted file's size
// and sum as it writes it and puts it in place after the save; the replaced
// form measured the encrypted file again by reading it back.
void EncryptAndRecordWith(benchmark::State& state, bool replacedForm) {
    KeyFile key;
    if (!LoadBenchKey(state, key)) {
        return;
    }
    Brimvault vault;
    vault.keyFile = &key;
    const Text logPath = Files().Path(replacedForm ? "replaced.log" : "current.log");
    std::remove(logPath.c_str());
    for (auto _ : state) {
        // The log stays small: one record, as after a first encryption.
        vault.logText.clear();
        bool succeeded = false;
        if (replacedForm) {
            key.NewPositions();
            succeeded =
                vault.EncryptFile(Path(Files().Source()), Path(Files().Destination())) ==
                    encrypt_file::kSuccess &&
                vault.AppendLogRecord(Path(Files().Source()), Path(Files().Destination())) ==
                    append_log_record::kSuccess &&
                vault.SaveLog(Path(logPath)) == save_log::kSuccess;
        } else {
            succeeded =
                EncryptAndRecord(vault, ReadFrom(Path(Files().Source())),
                                 WriteTo(Path(Files().Destination())), Path(logPath), nullptr)
                    .Succeeded();
        }
        if (!succeeded) {
            state.SkipWithError("encrypting and recording failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_EncryptAndRecord(benchmark::State& state) {
    EncryptAndRecordWith(state, false);
}
BENCHMARK(BM_EncryptAndRecord)->Name("EncryptAndRecord")->Apply(KeyShapes)->Apply(OnePassEach);

// The whole encryption as the user runs it the first time after start: load
// the key file, transform, record, save the log, flush, put the file in place.
void BM_LoadKeyAndEncryptAndRecord(benchmark::State& state) {
    const Text logPath = Files().Path("whole.log");
    for (auto _ : state) {
        std::remove(logPath.c_str());  // one record, as after a first encryption
        KeyFile key;
        if (!LoadBenchKey(state, key)) {
            break;
        }
        Brimvault vault;
        vault.keyFile = &key;
        if (!EncryptAndRecord(vault, ReadFrom(Path(Files().Source())),
                              WriteTo(Path(Files().Destination())), Path(logPath), nullptr)
                 .Succeeded()) {
            state.SkipWithError("encrypting and recording failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_LoadKeyAndEncryptAndRecord)
    ->Name("LoadKeyAndEncryptAndRecord")
    ->Apply(KeyShapes)
    ->Apply(OnePassEach);

// The transform as it was before reading, keystream and writing overlapped:
// each block read, transformed, summed and written in turn on one thread,
// then flushed (without putting the file in place, which costs little). Set
// beside EncryptFile in the same sitting, it shows what the overlap gains.
void BM_SerialTransform(benchmark::State& state) {
    KeyFile key;
    if (!LoadBenchKey(state, key)) {
        return;
    }
    auto block = std::make_unique<uint8_t[]>(kBlock);
    for (auto _ : state) {
        platform::File in = platform::File::OpenForReading(Path(Files().Source()));
        platform::File out = platform::File::CreateOrEmpty(Path(Files().Destination()), &in);
        uint32_t sum = 0;
        for (int64_t done = 0; done < kFileBytes; done += kBlock) {
            if (in.Read(block.get(), kBlock) != kBlock) {
                state.SkipWithError("read failed");
                break;
            }
            ApplyKeystream(key, block.get(), kBlock, false);
            sum = ByteSum(block.get(), kBlock, sum);
            if (out.Write(block.get(), kBlock) != kBlock) {
                state.SkipWithError("write failed");
                break;
            }
        }
        if (!out.Sync()) {
            state.SkipWithError("flush failed");
        }
        out.Close();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_SerialTransform)
    ->Name("SerialTransform/flushed")
    ->Apply(KeyShapes)
    ->Apply(OnePassEach);

void BM_EncryptAndRecordReplaced(benchmark::State& state) {
    EncryptAndRecordWith(state, true);
}
BENCHMARK(BM_EncryptAndRecordReplaced)
    ->Name("EncryptAndRecord/replaced")
    ->Args({10, 1000000})
    ->ArgNames({"segments", "keyfile"})
    ->Apply(OnePassEach);

void BM_MeasureFile(benchmark::State& state) {
    Brimvault vault;
    for (auto _ : state) {
        if (vault.MeasureFile(Path(Files().Source())) != measure_file::kSuccess) {
            state.SkipWithError("MeasureFile failed");
        }
        benchmark::DoNotOptimize(vault.byteSum);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_MeasureFile)->Name("MeasureFile")->Apply(OnePassEach);

// Reading alone, the floor for MeasureFile.
void BM_PlainRead(benchmark::State& state) {
    auto block = std::make_unique<uint8_t[]>(kBlock);
    for (auto _ : state) {
        platform::File in = platform::File::OpenForReading(Path(Files().Source()));
        for (int64_t done = 0; done < kFileBytes; done += kBlock) {
            if (in.Read(block.get(), kBlock) != kBlock) {
                state.SkipWithError("read failed");
                break;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_PlainRead)->Name("PlainRead")->Apply(OnePassEach);

}  // namespace
