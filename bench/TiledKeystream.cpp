// The keystream as it was before the group sweep and the sharing among
// cores: one core, the stream built a small tile at a time with every
// segment's run for that tile. Kept here only to be measured beside the
// current form.

#include "TiledKeystream.hpp"

#include "cipher/Keystream.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "cipher/KeystreamVectors.hpp"
#include "key/KeyFile.hpp"

// The fast form turns the byte-major definition around: the keystream is built
// a tile at a time, and within a tile each segment contributes one contiguous
// run of its bytes, so the work is wide additions of whole runs instead of one
// indexed load per segment per byte.

namespace {

// Bytes of keystream built at a time. The tile and one run per segment of a
// group stay in the first-level cache.
constexpr size_t kTile = 8192;

// Runs summed in one pass. Each pass loads and stores the tile once, so the
// more runs per pass the better, up to what the registers hold.
constexpr int kGroup = 8;

// What a pass does with the sum of its runs.
enum class Pass {
    kStore,      // tile = sum
    kAdd,        // tile += sum
    kFinishAdd,  // bytes += tile + sum: the last pass of several
    kFinishSub,  // bytes -= tile + sum
    kOnlyAdd,    // bytes += sum: the one pass when a group holds every run
    kOnlySub,    // bytes -= sum
};

template <typename V, int N, Pass P>
[[gnu::always_inline]] inline void PassBody(uint8_t* tile, uint8_t* bytes,
                                            const uint8_t* const* runs, size_t n) {
    constexpr size_t kWidth = sizeof(V);
    constexpr bool kReadsTile = P == Pass::kAdd || P == Pass::kFinishAdd || P == Pass::kFinishSub;
    constexpr bool kWritesTile = P == Pass::kStore || P == Pass::kAdd;
    constexpr bool kSubtracts = P == Pass::kFinishSub || P == Pass::kOnlySub;
    const LocalRuns<N> r(runs);
    size_t i = 0;
    for (; i + kWidth <= n; i += kWidth) {
        V sum;
        SumOfRuns<V, N>(r.at, i, sum);
        if (kReadsTile) {
            V t;
            std::memcpy(&t, tile + i, kWidth);
            sum += t;
        }
        if (kWritesTile) {
            std::memcpy(tile + i, &sum, kWidth);
        } else {
            V b;
            std::memcpy(&b, bytes + i, kWidth);
            b = kSubtracts ? b - sum : b + sum;
            std::memcpy(bytes + i, &b, kWidth);
        }
    }
    for (; i < n; ++i) {
        const uint8_t sum =
            static_cast<uint8_t>((kReadsTile ? tile[i] : 0) + SumOfRunBytes<N>(r.at, i));
        if (kWritesTile) {
            tile[i] = sum;
        } else {
            bytes[i] = static_cast<uint8_t>(kSubtracts ? bytes[i] - sum : bytes[i] + sum);
        }
    }
}

using PassFn = void (*)(uint8_t*, uint8_t*, const uint8_t* const*, size_t);

template <int N, Pass P>
void Pass16(uint8_t* tile, uint8_t* bytes, const uint8_t* const* runs, size_t n) {
    PassBody<Bytes16, N, P>(tile, bytes, runs, n);
}

#ifdef BRIMVAULT_HAVE_AVX2
template <int N, Pass P>
[[gnu::target("avx2")]] void Pass32(uint8_t* tile, uint8_t* bytes, const uint8_t* const* runs,
                                    size_t n) {
    PassBody<Bytes32, N, P>(tile, bytes, runs, n);
}
#endif

constexpr int kPasses = 6;

// The kernels of one vector width: [pass][number of runs, 1 to kGroup].
struct Kernels {
    PassFn pass[kPasses][kGroup + 1];
};

template <template <int, Pass> class Fn, Pass P, int... N>
constexpr void FillPass(Kernels& k, std::integer_sequence<int, N...>) {
    ((k.pass[static_cast<int>(P)][N + 1] = Fn<N + 1, P>::fn), ...);
}

template <template <int, Pass> class Fn>
constexpr Kernels MakeKernels() {
    Kernels k{};
    constexpr auto runs = std::make_integer_sequence<int, kGroup>{};
    FillPass<Fn, Pass::kStore>(k, runs);
    FillPass<Fn, Pass::kAdd>(k, runs);
    FillPass<Fn, Pass::kFinishAdd>(k, runs);
    FillPass<Fn, Pass::kFinishSub>(k, runs);
    FillPass<Fn, Pass::kOnlyAdd>(k, runs);
    FillPass<Fn, Pass::kOnlySub>(k, runs);
    return k;
}

template <int N, Pass P>
struct Of16 {
    static constexpr PassFn fn = &Pass16<N, P>;
};
constexpr Kernels kWide16 = MakeKernels<Of16>();

#ifdef BRIMVAULT_HAVE_AVX2
template <int N, Pass P>
struct Of32 {
    static constexpr PassFn fn = &Pass32<N, P>;
};
constexpr Kernels kWide32 = MakeKernels<Of32>();
constexpr const Kernels* kMaybeWide32 = &kWide32;
#else
constexpr const Kernels* kMaybeWide32 = nullptr;
#endif

const Kernels& ChooseKernels() {
    static const Kernels& widest = WidestKernels(kWide16, kMaybeWide32);
    return widest;
}

// One segment's place in the stream.
struct Stream {
    uint32_t index;        // where the stream continues: the next byte's index, reduced
    uint32_t length;       // at least 1
    const uint8_t* bytes;  // the segment's bytes
    // A segment shorter than a tile: its bytes repeated, so that any tile's run
    // is contiguous there. A longer one: room for the rare run that crosses
    // its end, copied together. The run of the current tile is in `run`.
    uint8_t* scratch;
    const uint8_t* run;
};

}  // namespace

void ApplyTiledKeystream(KeyFile& key, uint8_t* bytes, int64_t count, bool subtract) {
    if (count <= 0) {
        return;
    }
    const Kernels& kernels = ChooseKernels();
    const size_t tileSize = static_cast<size_t>(std::min<int64_t>(count, kTile));

    std::vector<Stream> streams;
    streams.reserve(key.keyCount);
    size_t scratchBytes = 0;
    for (uint32_t j = 0; j < key.keyCount; ++j) {
        const uint32_t length = key.lengths[j];
        if (length == 0) {
            continue;  // contributes nothing and keeps its position
        }
        const uint32_t position = key.positions[j];
        // Reduced only when not below the length, as the definition does at first use.
        const uint32_t index = position >= length ? position % length : position;
        streams.push_back(
            Stream{index, length, key.data.data() + key.offsets[j], nullptr, nullptr});
        // Any run of a short segment starts below its length and is at most a
        // tile long, so length + tile - 1 repeated bytes cover it.
        scratchBytes += length < tileSize ? length + tileSize - 1 : tileSize;
    }
    if (streams.empty()) {
        return;
    }

    // Left uninitialised: a long segment's room is written only when used.
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[scratchBytes]);
    if (!scratch) {
        // Nothing is moved yet: the byte-at-a-time form needs no memory.
        ApplyKeystreamReference(key, bytes, count, subtract);
        return;
    }
    size_t used = 0;
    for (Stream& s : streams) {
        s.scratch = scratch.get() + used;
        if (s.length < tileSize) {
            const size_t total = s.length + tileSize - 1;
            std::memcpy(s.scratch, s.bytes, s.length);
            for (size_t have = s.length; have < total;) {
                const size_t n = std::min(have, total - have);
                std::memcpy(s.scratch + have, s.scratch, n);
                have += n;
            }
            used += total;
        } else {
            used += tileSize;
        }
    }

    alignas(64) uint8_t tile[kTile];
    std::vector<const uint8_t*> runs(streams.size());
    const size_t groups = (streams.size() + kGroup - 1) / kGroup;
    const int finish = static_cast<int>(subtract ? Pass::kFinishSub : Pass::kFinishAdd);
    const int only = static_cast<int>(subtract ? Pass::kOnlySub : Pass::kOnlyAdd);

    for (int64_t done = 0; done < count; done += static_cast<int64_t>(tileSize)) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(tileSize, count - done));
        for (size_t k = 0; k < streams.size(); ++k) {
            Stream& s = streams[k];
            const size_t rest = s.length - s.index;
            if (s.length < tileSize) {
                runs[k] = s.scratch + s.index;
                s.index = static_cast<uint32_t>((s.index + n) % s.length);
            } else if (rest >= n) {
                runs[k] = s.bytes + s.index;
                s.index = rest == n ? 0 : s.index + static_cast<uint32_t>(n);
            } else {
                // A segment at least a tile long ends at most once within a tile.
                std::memcpy(s.scratch, s.bytes + s.index, rest);
                std::memcpy(s.scratch + rest, s.bytes, n - rest);
                runs[k] = s.scratch;
                s.index = static_cast<uint32_t>(n - rest);
            }
        }

        uint8_t* out = bytes + done;
        if (groups == 1) {
            kernels.pass[only][streams.size()](tile, out, runs.data(), n);
            continue;
        }
        // Groups of nearly equal size, the last one finishing into the bytes.
        size_t next = 0;
        for (size_t g = 0; g < groups; ++g) {
            const size_t size = (streams.size() - next) / (groups - g);
            const int pass = g == 0            ? static_cast<int>(Pass::kStore)
                             : g + 1 == groups ? finish
                                               : static_cast<int>(Pass::kAdd);
            kernels.pass[pass][size](tile, out, runs.data() + next, n);
            next += size;
        }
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
