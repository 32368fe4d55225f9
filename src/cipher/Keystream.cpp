#include "cipher/Keystream.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

#include "cipher/KeystreamVectors.hpp"
#include "cipher/WorkerPool.hpp"
#include "key/KeyFile.hpp"
#include "platform/memory/CacheSize.hpp"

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

// The fast form turns the byte-major definition around. Each segment's share
// of a stretch of the stream is one contiguous run of its bytes (wrapping at
// its end), so the work is wide additions of whole runs. A group of segments
// at a time sweeps a stretch of the data that stays in the second-level
// cache, adding the sum of its runs straight into the data: the key, which is
// far larger than any cache, is then read in long runs the prefetchers can
// follow, and each byte of it once per call.
//
// Where each segment is at any byte of the call follows from its start alone,
// so a call splits into pieces that the machine's cores do side by side.

namespace {

// Runs summed in one sweep: the more, the fewer passes over the data, up to
// what the registers hold.
constexpr int kGroup = 8;

// Bytes of data swept by one group before the next group takes them over.
constexpr int64_t kSweep = 256 << 10;

// Segments shorter than this are read from a copy of their bytes repeated to
// this many bytes past their end, so that their runs are cut only every this
// many bytes instead of at every turn of their cycle.
constexpr size_t kRepeat = 8192;

// With a key larger than the last-level cache, the bytes of data one group of
// segments covers before the next group: long enough that a segment is
// used several times over while it stays in the cache, short enough that
// both cores get a piece of an 8 MiB block.
constexpr int64_t kStretch = int64_t{4} << 20;

// Such a group holds at most this fraction of the cache: room is left for the
// stretch of data and for the other cores' groups.
constexpr int64_t kCacheShare = 4;

// A call is cut into pieces of one sweep, which the threads take in turn
// until none is left, so that a thread the system holds back delays the call
// by at most the piece it is on. Another thread is asked only for calls with
// at least this many key bytes to read: waking it costs little beside them.
constexpr int64_t kKeyBytesToShare = int64_t{4} << 20;

// bytes[i] += (or -=) the sum of runs[0][i] to runs[N-1][i], for i below n.
template <typename V, int N, bool Subtract>
[[gnu::always_inline]] inline void AddRunsBody(uint8_t* bytes, const uint8_t* const* runs,
                                               size_t n) {
    constexpr size_t kWidth = sizeof(V);
    const LocalRuns<N> r(runs);
    size_t i = 0;
    for (; i + kWidth <= n; i += kWidth) {
        V sum;
        SumOfRuns<V, N>(r.at, i, sum);
        V b;
        std::memcpy(&b, bytes + i, kWidth);
        b = Subtract ? b - sum : b + sum;
        std::memcpy(bytes + i, &b, kWidth);
    }
    for (; i < n; ++i) {
        const uint8_t sum = SumOfRunBytes<N>(r.at, i);
        bytes[i] = static_cast<uint8_t>(Subtract ? bytes[i] - sum : bytes[i] + sum);
    }
}

using AddRunsFn = void (*)(uint8_t*, const uint8_t* const*, size_t);

template <int N, bool Subtract>
void AddRuns16(uint8_t* bytes, const uint8_t* const* runs, size_t n) {
    AddRunsBody<Bytes16, N, Subtract>(bytes, runs, n);
}

#ifdef BRIMVAULT_HAVE_AVX2
template <int N, bool Subtract>
[[gnu::target("avx2")]] void AddRuns32(uint8_t* bytes, const uint8_t* const* runs, size_t n) {
    AddRunsBody<Bytes32, N, Subtract>(bytes, runs, n);
}
#endif

// The kernels of one vector width: [subtract][number of runs, 1 to kGroup].
struct Kernels {
    AddRunsFn addRuns[2][kGroup + 1];
};

template <template <int, bool> class Fn, int... N>
constexpr Kernels MakeKernels(std::integer_sequence<int, N...>) {
    Kernels k{};
    ((k.addRuns[0][N + 1] = Fn<N + 1, false>::fn), ...);
    ((k.addRuns[1][N + 1] = Fn<N + 1, true>::fn), ...);
    return k;
}

template <int N, bool Subtract>
struct Of16 {
    static constexpr AddRunsFn fn = &AddRuns16<N, Subtract>;
};
constexpr Kernels kWide16 = MakeKernels<Of16>(std::make_integer_sequence<int, kGroup>{});

#ifdef BRIMVAULT_HAVE_AVX2
template <int N, bool Subtract>
struct Of32 {
    static constexpr AddRunsFn fn = &AddRuns32<N, Subtract>;
};
constexpr Kernels kWide32 = MakeKernels<Of32>(std::make_integer_sequence<int, kGroup>{});
constexpr const Kernels* kMaybeWide32 = &kWide32;
#else
constexpr const Kernels* kMaybeWide32 = nullptr;
#endif

const Kernels& ChooseKernels(int vectorBytes) {
    if (vectorBytes != 0) {
        if (const Kernels* asked = KernelsOfWidth(vectorBytes, kWide16, kMaybeWide32)) {
            return *asked;
        }
    }
    static const Kernels& widest = WidestKernels(kWide16, kMaybeWide32);
    return widest;
}

// Started on the first call large enough to share, and kept until the
// process ends: never destroyed, so no call can outlive it at exit.
WorkerPool& Pool() {
    static WorkerPool* pool = new WorkerPool;
    return *pool;
}

// One segment's stream within a call.
struct Stream {
    uint32_t segment;      // which of the key's segments
    uint32_t start;        // index of the call's first byte, reduced
    uint32_t length;       // at least 1
    const uint8_t* bytes;  // the segment's bytes, or their repeated copy
    bool repeated;         // `bytes` continues kRepeat - 1 bytes past the end
};

// Everything the threads share. While they run, each writes only the pieces
// of `bytes` it takes and its own row of `index`.
struct Plan {
    const Kernels* kernels = nullptr;
    bool subtract = false;
    uint8_t* bytes = nullptr;
    int64_t count = 0;
    std::vector<Stream> streams;   // longest first, so short ones share groups
    std::vector<size_t> groupEnd;  // streams [groupEnd[g-1], groupEnd[g]) form group g
    // Groups [cacheGroupEnd[c-1], cacheGroupEnd[c]) cover a stretch together
    // before the next ones take it over.
    std::vector<size_t> cacheGroupEnd;
    int64_t stretch = INT64_MAX;
    int64_t pieceBytes = kSweep;  // unless cut at exact fractions
    int threads = 1;
    std::vector<uint32_t> index;  // per thread, per stream: the running indices
    int64_t pieces = 1;
    bool evenCuts = false;  // cut at exact fractions of the count, not every sweep
    std::atomic<int64_t> nextPiece{0};
};

// Where piece `piece` begins; the piece after the last begins at the end.
int64_t PieceStart(const Plan& plan, int64_t piece) {
    if (piece >= plan.pieces) {
        return plan.count;
    }
    return plan.evenCuts ? plan.count * piece / plan.pieces : piece * plan.pieceBytes;
}

// Adds the runs of streams [first, end), one group, to `n` bytes of the
// call at `at`, and moves their indices past them.
void AddGroup(const Plan& plan, uint32_t* index, size_t first, size_t end, int64_t at, size_t n) {
    const AddRunsFn addRuns = plan.kernels->addRuns[plan.subtract][end - first];
    const uint8_t* runs[kGroup];
    for (size_t done = 0; done < n;) {
        // The longest stretch in which no run of the group wraps.
        size_t stretch = n - done;
        for (size_t k = first; k < end; ++k) {
            const Stream& s = plan.streams[k];
            stretch = std::min<size_t>(stretch, s.repeated ? kRepeat : s.length - index[k]);
            runs[k - first] = s.bytes + index[k];
        }
        addRuns(plan.bytes + at + done, runs, stretch);
        for (size_t k = first; k < end; ++k) {
            const Stream& s = plan.streams[k];
            const size_t next = index[k] + stretch;
            index[k] = static_cast<uint32_t>(next < s.length ? next : next % s.length);
        }
        done += stretch;
    }
}

// Adds the keystream of bytes [from, to) of the call, with the streams
// started where `from` lies in their cycles. Each stream's index moves on
// only through its own groups, so the groups may take the data in any order.
void RunPiece(const Plan& plan, uint32_t* index, int64_t from, int64_t to) {
    const size_t streams = plan.streams.size();
    for (size_t k = 0; k < streams; ++k) {
        const Stream& s = plan.streams[k];
        index[k] =
            static_cast<uint32_t>((uint64_t{s.start} + static_cast<uint64_t>(from)) % s.length);
    }
    for (int64_t begin = from; begin < to;) {
        const int64_t stop = to - begin <= plan.stretch ? to : begin + plan.stretch;
        size_t firstGroup = 0;
        for (size_t endGroup : plan.cacheGroupEnd) {
            for (int64_t at = begin; at < stop; at += kSweep) {
                const size_t n = static_cast<size_t>(std::min(kSweep, stop - at));
                for (size_t g = firstGroup; g < endGroup; ++g) {
                    AddGroup(plan, index, g == 0 ? 0 : plan.groupEnd[g - 1], plan.groupEnd[g], at,
                             n);
                }
            }
            firstGroup = endGroup;
        }
        begin = stop;
    }
}

// Takes pieces until none is left.
void TakePieces(Plan& plan, int thread) {
    uint32_t* index = plan.index.data() + static_cast<size_t>(thread) * plan.streams.size();
    for (int64_t piece; (piece = plan.nextPiece.fetch_add(1)) < plan.pieces;) {
        RunPiece(plan, index, PieceStart(plan, piece), PieceStart(plan, piece + 1));
    }
}

// How the call is cut and how many threads it asks for.
void ShareOut(Plan& plan, int threads) {
    const int forced = std::clamp(threads, 0, 8);
    if (forced > 0) {
        plan.evenCuts = true;
        plan.pieces = std::min<int64_t>(forced, plan.count);
        plan.threads = static_cast<int>(plan.pieces);
        return;
    }
    static const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    plan.pieceBytes = plan.cacheGroupEnd.size() > 1 ? plan.stretch : kSweep;
    plan.pieces = (plan.count + plan.pieceBytes - 1) / plan.pieceBytes;
    const int64_t byWork =
        plan.count * static_cast<int64_t>(plan.streams.size()) / kKeyBytesToShare;
    plan.threads =
        static_cast<int>(std::max<int64_t>(1, std::min({int64_t{cores}, byWork, plan.pieces})));
}

// The key's segments in use as streams, longest first, each short one read
// from a repeated copy in `repeats`. Moves no position.
void MakeStreams(const KeyFile& key, Plan& plan, std::vector<uint8_t>& repeats) {
    std::vector<uint32_t> order;
    size_t repeatBytes = 0;
    for (uint32_t j = 0; j < key.keyCount; ++j) {
        const uint32_t length = key.lengths[j];
        if (length == 0) {
            continue;  // contributes nothing and keeps its position
        }
        order.push_back(j);
        if (length < kRepeat) {
            repeatBytes += length + kRepeat - 1;
        }
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return key.lengths[a] > key.lengths[b]; });
    repeats.resize(repeatBytes);
    size_t used = 0;
    for (uint32_t j : order) {
        const uint32_t length = key.lengths[j];
        const uint32_t position = key.positions[j];
        Stream s{j, position >= length ? position % length : position, length,
                 key.data.data() + key.offsets[j], false};
        if (length < kRepeat) {
            // Any run of at most kRepeat bytes from an index below the
            // length lies within length + kRepeat - 1 repeated bytes.
            uint8_t* copy = repeats.data() + used;
            const size_t total = length + kRepeat - 1;
            std::memcpy(copy, s.bytes, length);
            for (size_t have = length; have < total;) {
                const size_t n = std::min(have, total - have);
                std::memcpy(copy + have, copy, n);
                have += n;
            }
            used += total;
            s.bytes = copy;
            s.repeated = true;
        }
        plan.streams.push_back(s);
    }
}

// Bytes of key a stream reads from: its segment, or its repeated copy.
size_t Footprint(const Stream& s) {
    return s.repeated ? s.length + kRepeat - 1 : s.length;
}

// Groups of nearly equal size; then, for a key larger than the cache, runs
// of groups that take a share of the cache each (at least one group).
void MakeGroups(Plan& plan, const KeystreamOptions& options) {
    const size_t streams = plan.streams.size();
    const size_t groups = (streams + kGroup - 1) / kGroup;
    for (size_t g = 0, end = 0; g < groups; ++g) {
        end += (streams - end) / (groups - g);
        plan.groupEnd.push_back(end);
    }
    static const int64_t reported = platform::LastLevelCacheBytes();
    const int64_t cache = options.cacheBytes == 0 ? reported : options.cacheBytes;
    size_t keyBytes = 0;
    for (const Stream& s : plan.streams) {
        keyBytes += Footprint(s);
    }
    if (cache <= 0 || keyBytes <= static_cast<size_t>(cache)) {
        plan.cacheGroupEnd.push_back(groups);  // the whole key stays in the cache
        return;
    }
    const auto share = static_cast<size_t>(std::max<int64_t>(1, cache / kCacheShare));
    size_t held = 0;
    for (size_t g = 0, first = 0; g < groups; first = plan.groupEnd[g], ++g) {
        size_t bytes = 0;
        for (size_t k = first; k < plan.groupEnd[g]; ++k) {
            bytes += Footprint(plan.streams[k]);
        }
        if (held > 0 && held + bytes > share) {
            plan.cacheGroupEnd.push_back(g);
            held = 0;
        }
        held += bytes;
    }
    plan.cacheGroupEnd.push_back(groups);
    plan.stretch = options.stretchBytes > 0 ? options.stretchBytes : kStretch;
}

}  // namespace

bool KeystreamVectorsAvailable(int bytes) {
    return KernelsOfWidth(bytes, kWide16, kMaybeWide32) != nullptr;
}

void ApplyKeystream(KeyFile& key, uint8_t* bytes, int64_t count, bool subtract,
                    const KeystreamOptions& options) {
    if (count <= 0) {
        return;
    }
    Plan plan;
    plan.kernels = &ChooseKernels(options.vectorBytes);
    plan.subtract = subtract;
    plan.bytes = bytes;
    plan.count = count;
    std::vector<uint8_t> repeats;
    try {
        MakeStreams(key, plan, repeats);
        if (plan.streams.empty()) {
            return;
        }
        MakeGroups(plan, options);
        ShareOut(plan, options.threads);
        plan.index.resize(static_cast<size_t>(plan.threads) * plan.streams.size());
    } catch (const std::bad_alloc&) {
        // Nothing is moved yet: the byte-at-a-time form needs no memory.
        ApplyKeystreamReference(key, bytes, count, subtract);
        return;
    }

    if (plan.threads == 1) {
        TakePieces(plan, 0);
    } else {
        // The pool may run fewer threads than asked for; the pieces are taken
        // by as many as it runs.
        Pool().Run(plan.threads, [&plan](int thread, int) { TakePieces(plan, thread); });
    }

    // After at least one byte the stored position is one past the index last
    // used, from 1 to the length: a stream that continues at index 0 stores
    // the length itself.
    for (const Stream& s : plan.streams) {
        const auto end =
            static_cast<uint32_t>((uint64_t{s.start} + static_cast<uint64_t>(count)) % s.length);
        key.positions[s.segment] = end == 0 ? s.length : end;
    }
}
