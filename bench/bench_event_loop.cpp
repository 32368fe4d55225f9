// The longest pause of the window's event loop while a 1 GiB file is
// encrypted with a 100-segment key: off the window's thread as the actions do
// it, beside the replaced form that ran the encryption on the window's thread.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "BenchFiles.hpp"
#include "BenchKey.hpp"
#include "base/Progress.hpp"
#include "cipher/Brimvault.hpp"
#include "platform/file/File.hpp"
#include "platform/ui/LongWork.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kFileBytes = int64_t{1} << 30;
constexpr int64_t kBlock = 8388608;

BenchFiles& Files() {
    static BenchFiles files(kFileBytes, 5);
    return files;
}

KeyFile& Key() {
    static KeyFile key = MakeBenchKey(100, 100000000);
    return key;
}

// Runs `encrypt` while a 1 ms timer on this thread notes when it fires;
// returns the longest time between two ticks, the start and the end included.
template <class Encrypt>
double LongestPauseMs(Encrypt encrypt) {
    std::vector<Clock::time_point> ticks{Clock::now()};
    ticks.reserve(100000);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] { ticks.push_back(Clock::now()); });
    timer.start();
    encrypt();
    timer.stop();
    ticks.push_back(Clock::now());
    double longest = 0;
    for (size_t i = 1; i < ticks.size(); ++i) {
        longest = std::max(
            longest, std::chrono::duration<double, std::milli>(ticks[i] - ticks[i - 1]).count());
    }
    return longest;
}

void Report(benchmark::State& state, const std::vector<double>& pauses) {
    state.counters["longest_pause_ms"] = *std::max_element(pauses.begin(), pauses.end());
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_OffTheWindowThread(benchmark::State& state) {
    Brimvault vault;
    vault.keyFile = &Key();
    std::vector<double> pauses;
    platform::LongWork longWork;
    for (auto _ : state) {
        pauses.push_back(LongestPauseMs([&] {
            longWork.Run(
                nullptr, QStringLiteral("Шифровка файла"), QStringLiteral("plain"), true,
                [&](Progress& progress) {
                    if (vault.EncryptFile(Path(Files().Source()), Path(Files().Destination()),
                                          &progress) != encrypt_file::kSuccess) {
                        state.SkipWithError("EncryptFile failed");
                    }
                });
        }));
    }
    Report(state, pauses);
}
BENCHMARK(BM_OffTheWindowThread)
    ->Name("EventLoopPause/OffTheWindowThread")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_OnTheWindowThread(benchmark::State& state) {
    Brimvault vault;
    vault.keyFile = &Key();
    std::vector<double> pauses;
    for (auto _ : state) {
        pauses.push_back(LongestPauseMs([&] {
            // The timer's first tick is due before the work starts.
            QCoreApplication::processEvents();
            if (vault.EncryptFile(Path(Files().Source()), Path(Files().Destination())) !=
                encrypt_file::kSuccess) {
                state.SkipWithError("EncryptFile failed");
            }
        }));
    }
    Report(state, pauses);
}
BENCHMARK(BM_OnTheWindowThread)
    ->Name("EventLoopPause/OnTheWindowThread")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Windows of their own, but none on the screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Files();
    Key();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
