#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// Repetitions reported as their median with the spread from the slowest to
// the fastest run, never the best run alone.
inline benchmark::internal::Benchmark* WithSpread(benchmark::internal::Benchmark* b) {
    return b->Repetitions(7)
        ->DisplayAggregatesOnly(true)
        ->ComputeStatistics(
            "min",
            [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) {
            return *std::max_element(v.begin(), v.end());
        });
}
