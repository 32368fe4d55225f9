#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "TempDir.hpp"
#include "base/Text.hpp"
#include "platform/file/File.hpp"

// A folder of its own, removed at exit, holding `bytes` of random bytes from a
// fixed seed in "plain": the file the benchmarks encrypt into "out".
class BenchFiles {
public:
    BenchFiles(int64_t bytes, uint64_t seed) {
        constexpr int64_t kChunk = 8388608;
        std::vector<uint64_t> chunk(kChunk / 8);
        std::mt19937_64 gen(seed);
        platform::File out = platform::File::CreateOrEmpty(::Path(Source()));
        for (int64_t done = 0; done < bytes; done += kChunk) {
            for (auto& word : chunk) {
                word = gen();
            }
            out.Write(chunk.data(), std::min(kChunk, bytes - done));
        }
    }
    BenchFiles(const BenchFiles&) = delete;
    BenchFiles& operator=(const BenchFiles&) = delete;

    Text Path(const std::string& name) const { return folder_ / name; }
    Text Source() const { return Path("plain"); }
    Text Destination() const { return Path("out"); }

private:
    TempDir folder_;
};
