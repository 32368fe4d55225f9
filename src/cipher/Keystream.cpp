#include "cipher/Keystream.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "key/KeyFile.hpp"

void ApplyKeystreamReference(KeyFile& key, uint8_t* bytes, int64_t count, bool subtract) {
    const uint32_t segments = key.keyCount;
    const uint8_t* data = key.data.data();
    const uint32_t* offsets = key.offsets.data();
    const uint32_t* lengths = key.lengths.data();
    uint32_t* positions = key.positions.data();
    for (int64_t i = 0; i < count; ++i) {
        uint8_t s = 0;
        for (uint32_t j = 0; j < segments; ++j) {
            if (lengths[j] == 0) {
                continue;
            }
            if (positions[j] >= lengths[j]) {
                positions[j] %= lengths[j];
            }
            s = static_cast<uint8_t>(s + data[offsets[j] + positions[j]]);
            ++positions[j];
        }
        bytes[i] = static_cast<uint8_t>(subtract ? bytes[i] - s : bytes[i] + s);
    }
}

// The fast form turns the byte-major definition around: the keystream is built
// a tile at a time, and within a tile each segment contributes one contiguous
// run of its bytes, so the work is wide additions of whole runs instead of one
// indexed load per segment per byte.

namespace {

// Bytes of keystream built at a time. The tile and one run per segment of a
// group stay in the first-level cache.
constexpr size_t kTile = 8192;

// Runs summed in one pass over the tile: fewer loads and stores of the tile
// per segment.
constexpr int kGroup = 8;

// Vectors of 16 and 32 bytes in the compiler's own notation: the same code
// becomes SSE2 or AVX2 depending on the function it is inlined into.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef uint8_t Bytes32 __attribute__((vector_size(32)));

// tile[i] = (Store ? 0 : tile[i]) + runs[0][i] + ... + runs[N-1][i], mod 256.
template <typename V, int N, bool Store>
[[gnu::always_inline]] inline void SumRunsBody(uint8_t* tile, const uint8_t* const* runs,
                                               size_t n) {
    constexpr size_t kWidth = sizeof(V);
    // Local copies: the stores into the tile may not reload the pointers.
    const uint8_t* r[N];
    for (int j = 0; j < N; ++j) {
        r[j] = runs[j];
    }
    size_t i = 0;
    for (; i + kWidth <= n; i += kWidth) {
        V sum;
        std::memcpy(&sum, r[0] + i, kWidth);
        for (int j = 1; j < N; ++j) {
            V v;
            std::memcpy(&v, r[j] + i, kWidth);
            sum += v;
        }
        if (!Store) {
            V t;
            std::memcpy(&t, tile + i, kWidth);
            sum += t;
        }
        std::memcpy(tile + i, &sum, kWidth);
    }
    for (; i < n; ++i) {
        uint8_t sum = Store ? 0 : tile[i];
        for (int j = 0; j < N; ++j) {
            sum = static_cast<uint8_t>(sum + r[j][i]);
        }
        tile[i] = sum;
    }
}

template <typename V, bool Subtract>
[[gnu::always_inline]] inline void ApplyTileBody(uint8_t* bytes, const uint8_t* tile, size_t n) {
    constexpr size_t kWidth = sizeof(V);
    size_t i = 0;
    for (; i + kWidth <= n; i += kWidth) {
        V b, t;
        std::memcpy(&b, bytes + i, kWidth);
        std::memcpy(&t, tile + i, kWidth);
        b = Subtract ? b - t : b + t;
        std::memcpy(bytes + i, &b, kWidth);
    }
    for (; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(Subtract ? bytes[i] - tile[i] : bytes[i] + tile[i]);
    }
}

using SumRunsFn = void (*)(uint8_t*, const uint8_t* const*, size_t);
using ApplyTileFn = void (*)(uint8_t*, const uint8_t*, size_t);

template <int N, bool Store>
void SumRuns16(uint8_t* tile, const uint8_t* const* runs, size_t n) {
    SumRunsBody<Bytes16, N, Store>(tile, runs, n);
}
template <bool Subtract>
void ApplyTile16(uint8_t* bytes, const uint8_t* tile, size_t n) {
    ApplyTileBody<Bytes16, Subtract>(bytes, tile, n);
}

#if defined(__x86_64__) || defined(__i386__)
#define BRIMVAULT_HAVE_AVX2 1
template <int N, bool Store>
[[gnu::target("avx2")]] void SumRuns32(uint8_t* tile, const uint8_t* const* runs, size_t n) {
    SumRunsBody<Bytes32, N, Store>(tile, runs, n);
}
template <bool Subtract>
[[gnu::target("avx2")]] void ApplyTile32(uint8_t* bytes, const uint8_t* tile, size_t n) {
    ApplyTileBody<Bytes32, Subtract>(bytes, tile, n);
}
#endif

// The kernels for this processor, chosen once.
struct Kernels {
    SumRunsFn store[kGroup + 1];  // indexed by the number of runs, 1 to kGroup
    SumRunsFn add[kGroup + 1];
    ApplyTileFn apply[2];  // [subtract]
};

template <int N, bool Store>
struct Sum16 {
    static constexpr SumRunsFn fn = &SumRuns16<N, Store>;
};
#ifdef BRIMVAULT_HAVE_AVX2
template <int N, bool Store>
struct Sum32 {
    static constexpr SumRunsFn fn = &SumRuns32<N, Store>;
};
#endif

template <template <int, bool> class Sum>
constexpr Kernels MakeKernels(ApplyTileFn add, ApplyTileFn subtract) {
    return Kernels{
        {nullptr, Sum<1, true>::fn, Sum<2, true>::fn, Sum<3, true>::fn, Sum<4, true>::fn,
         Sum<5, true>::fn, Sum<6, true>::fn, Sum<7, true>::fn, Sum<8, true>::fn},
        {nullptr, Sum<1, false>::fn, Sum<2, false>::fn, Sum<3, false>::fn, Sum<4, false>::fn,
         Sum<5, false>::fn, Sum<6, false>::fn, Sum<7, false>::fn, Sum<8, false>::fn},
        {add, subtract}};
}

constexpr Kernels kWide16 = MakeKernels<Sum16>(&ApplyTile16<false>, &ApplyTile16<true>);
#ifdef BRIMVAULT_HAVE_AVX2
constexpr Kernels kWide32 = MakeKernels<Sum32>(&ApplyTile32<false>, &ApplyTile32<true>);
#endif

const Kernels* forcedKernels = nullptr;

const Kernels* KernelsOfWidth(int bytes) {
    if (bytes == 16) {
        return &kWide16;
    }
#ifdef BRIMVAULT_HAVE_AVX2
    if (bytes == 32 && __builtin_cpu_supports("avx2")) {
        return &kWide32;
    }
#endif
    return nullptr;
}

const Kernels& ChooseKernels() {
    if (forcedKernels != nullptr) {
        return *forcedKernels;
    }
    static const Kernels* widest = KernelsOfWidth(32) != nullptr ? KernelsOfWidth(32) : &kWide16;
    return *widest;
}

// One segment's place in the stream.
struct Stream {
    uint32_t index;           // position where the stream continues: the next byte's index, reduced
    uint32_t length;          // at least 1
    const uint8_t* bytes;     // the segment's bytes
    const uint8_t* unrolled;  // for a segment shorter than a tile: its bytes repeated, so that any
                              // tile's run is contiguous; otherwise null
};

// A run that crosses a long segment's end, added on its own.
struct WrappedRun {
    const uint8_t* bytes;
    size_t at;
    size_t n;
};

}  // namespace

bool UseKeystreamVectorsForTesting(int bytes) {
    if (bytes == 0) {
        forcedKernels = nullptr;
        return true;
    }
    forcedKernels = KernelsOfWidth(bytes);
    return forcedKernels != nullptr;
}

void ApplyKeystream(KeyFile& key, uint8_t* bytes, int64_t count, bool subtract) {
    if (count <= 0) {
        return;
    }
    const Kernels& kernels = ChooseKernels();
    const size_t tileSize = static_cast<size_t>(std::min<int64_t>(count, kTile));

    std::vector<Stream> streams;
    streams.reserve(key.keyCount);
    size_t unrolledBytes = 0;
    for (uint32_t j = 0; j < key.keyCount; ++j) {
        const uint32_t length = key.lengths[j];
        if (length == 0) {
            continue;  // contributes nothing and keeps its position
        }
        const uint32_t position = key.positions[j];
        // Reduced only when not below the length, as the definition does at first use.
        const uint32_t index = position >= length ? position % length : position;
        streams.push_back(Stream{index, length, key.data.data() + key.offsets[j], nullptr});
        if (length < tileSize) {
            unrolledBytes += length + tileSize - 1;
        }
    }
    if (streams.empty()) {
        return;
    }

    // Any run of a short segment starts at an index below its length and is at
    // most a tile long, so length + tile - 1 repeated bytes cover it.
    std::vector<uint8_t> unrolled(unrolledBytes);
    size_t used = 0;
    for (Stream& s : streams) {
        if (s.length < tileSize) {
            uint8_t* out = unrolled.data() + used;
            const size_t total = s.length + tileSize - 1;
            std::memcpy(out, s.bytes, s.length);
            for (size_t have = s.length; have < total;) {
                const size_t n = std::min(have, total - have);
                std::memcpy(out + have, out, n);
                have += n;
            }
            s.unrolled = out;
            used += total;
        }
    }

    alignas(64) uint8_t tile[kTile];
    std::vector<const uint8_t*> runs(streams.size());
    std::vector<WrappedRun> wrapped;
    wrapped.reserve(2 * streams.size());

    for (int64_t done = 0; done < count; done += static_cast<int64_t>(tileSize)) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(tileSize, count - done));
        size_t runCount = 0;
        wrapped.clear();
        for (Stream& s : streams) {
            const size_t rest = s.length - s.index;
            if (s.unrolled != nullptr) {
                runs[runCount++] = s.unrolled + s.index;
                s.index = static_cast<uint32_t>((s.index + n) % s.length);
            } else if (rest >= n) {
                runs[runCount++] = s.bytes + s.index;
                s.index = rest == n ? 0 : s.index + static_cast<uint32_t>(n);
            } else {
                // A segment at least a tile long ends at most once within a tile.
                wrapped.push_back(WrappedRun{s.bytes + s.index, 0, rest});
                wrapped.push_back(WrappedRun{s.bytes, rest, n - rest});
                s.index = static_cast<uint32_t>(n - rest);
            }
        }

        size_t next = 0;
        if (runCount == 0) {
            std::memset(tile, 0, n);
        } else {
            const size_t group = std::min<size_t>(runCount, kGroup);
            kernels.store[group](tile, runs.data(), n);
            next = group;
        }
        for (; next < runCount;) {
            const size_t group = std::min<size_t>(runCount - next, kGroup);
            kernels.add[group](tile, runs.data() + next, n);
            next += group;
        }
        for (const WrappedRun& w : wrapped) {
            kernels.add[1](tile + w.at, &w.bytes, w.n);
        }
        kernels.apply[subtract ? 1 : 0](bytes + done, tile, n);
    }

    // After at least one byte the stored position is one past the index last
    // used, from 1 to the length: a stream that continues at index 0 stores
    // the length itself.
    size_t k = 0;
    for (uint32_t j = 0; j < key.keyCount; ++j) {
        if (key.lengths[j] == 0) {
            continue;
        }
        const Stream& s = streams[k++];
        key.positions[j] = s.index == 0 ? s.length : s.index;
    }
}
