#include "key/BitPlacement.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "base/Progress.hpp"
#include "key/Random.hpp"

namespace {

// GCC's 128-bit integer, spelled once with __extension__ so -Wpedantic accepts it.
__extension__ using Bank = unsigned __int128;

constexpr uint32_t kTwoPow31 = 0x80000000u;

// Fair random bits and unbiased uniform choices, all from one source, whose
// draws are taken in bulk.
class RandomBits {
public:
    explicit RandomBits(RandomSource& source) : source_(source) {}

    // 64 fair bits: every bit of every 31-bit draw is used once.
    uint64_t Next64() {
        while (held_ < 64) {
            bank_ |= static_cast<Bank>(NextDraw()) << held_;
            held_ += 31;
        }
        const uint64_t out = static_cast<uint64_t>(bank_);
        bank_ >>= 64;
        held_ -= 64;
        return out;
    }

    // Uniform in 0 to n - 1, every value exactly equally likely: a reduced
    // draw alone would favour the low values whenever n does not divide 2^31.
    class Below {
    public:
        explicit Below(uint64_t n)
            : n_(n),
              // The products (for n up to 2^31) or 62-bit values (above) that
              // would make some results more likely than others are drawn again.
              reject_(n <= kTwoPow31 ? (kTwoPow31 - n) % n : kTwoPow62 - kTwoPow62 % n) {}

        uint64_t operator()(RandomBits& random) const {
            if (n_ <= kTwoPow31) {
                while (true) {  // multiply and shift
                    const uint64_t product = uint64_t{random.NextDraw()} * n_;
                    if ((product & (kTwoPow31 - 1)) >= reject_) {
                        return product >> 31;
                    }
                }
            }
            while (true) {
                const uint64_t high = random.NextDraw();
                const uint64_t v = (high << 31) | random.NextDraw();
                if (v < reject_) {
                    return v % n_;
                }
            }
        }

    private:
        static constexpr uint64_t kTwoPow62 = uint64_t{1} << 62;
        uint64_t n_;
        uint64_t reject_;
    };

private:
    // Small keys need few draws: the pool starts small and grows.
    uint32_t NextDraw() {
        if (next_ == filled_) {
            filled_ = std::min(2 * filled_, kPool);
            source_.Draws(pool_, filled_);
            next_ = 0;
        }
        return pool_[next_++];
    }

    static constexpr size_t kPool = 4096;
    RandomSource& source_;
    uint32_t pool_[kPool];
    size_t filled_ = 16;
    size_t next_ = 16;
    Bank bank_ = 0;
    int held_ = 0;
};

// One stage of the placement, reported as its part of the data's bytes: the
// stages' parts follow their estimated costs, so the time left stays honest.
class Stage {
public:
    Stage(const Progress* progress, uint64_t bytes, double from, double to)
        : progress_(progress), bytes_(bytes), from_(from), to_(to) {}

    // `fraction` of this stage is done; false when the work is to stop.
    bool Continue(double fraction) const {
        if (progress_ == nullptr) {
            return true;
        }
        const double share = from_ + (to_ - from_) * fraction;
        return progress_->Continue(static_cast<uint64_t>(share * static_cast<double>(bytes_)),
                                   bytes_);
    }

private:
    const Progress* progress_;
    uint64_t bytes_;
    double from_, to_;
};

// Flips `n` bits that are `from` (1 or 0), one at a time, each chosen uniformly
// among the bits that are `from` at that moment: draw a bit, flip it if it is
// still `from`, draw again otherwise. Needs at least n such bits.
//
// The draws come in batches of at most the flips still to do, so a batch can
// never overshoot. Within a batch the bits are visited by region of the data
// rather than in draw order, which keeps the visits in the cache; whether a
// draw flips depends only on earlier draws of the same bit, which stay in
// order, so the outcome is that of visiting them one after the other.
// False when `stage` asked to stop between batches.
bool FlipUniformBits(std::vector<uint8_t>& data, bool from, uint64_t n, RandomBits& random,
                     const Stage& stage) {
    constexpr uint64_t kBatch = uint64_t{1} << 18;
    constexpr int kRegionShift = 21;  // 2^21 bits: 256 KiB of data
    const uint64_t bits = uint64_t{8} * data.size();
    const size_t regions = static_cast<size_t>(bits >> kRegionShift) + 1;
    const RandomBits::Below below(bits);
    std::vector<uint64_t> drawn, sorted;
    std::vector<uint32_t> starts;
    const uint64_t wanted = n;

    auto visit = [&](uint64_t h) {
        const uint8_t mask = static_cast<uint8_t>(1u << (h % 8));
        uint8_t& byte = data[h / 8];
        if (((byte & mask) != 0) == from) {
            byte ^= mask;
            --n;
        }
    };

    while (n > 0) {
        if (!stage.Continue(static_cast<double>(wanted - n) / static_cast<double>(wanted))) {
            return false;
        }
        const size_t batch = static_cast<size_t>(std::min(n, kBatch));
        if (batch < 1024) {
            // Too few to be worth sorting.
            for (size_t i = 0; i < batch; ++i) {
                visit(below(random));
            }
            continue;
        }
        drawn.resize(batch);
        sorted.resize(batch);
        starts.assign(regions + 1, 0);
        for (auto& h : drawn) {
            h = below(random);
            ++starts[(h >> kRegionShift) + 1];
        }
        for (size_t r = 1; r <= regions; ++r) {
            starts[r] += starts[r - 1];
        }
        for (uint64_t h : drawn) {
            sorted[starts[h >> kRegionShift]++] = h;
        }
        // The visits are independent misses; asking for them ahead lets
        // several be under way at once.
        constexpr size_t kAhead = 16;
        for (size_t i = 0; i < batch; ++i) {
            if (i + kAhead < batch) {
                __builtin_prefetch(data.data() + sorted[i + kAhead] / 8, 1);
            }
            visit(sorted[i]);
        }
    }
    return true;
}

// Sets every bit at once with probability t / 2^k, independently: each 64-bit
// word of data is built from k words of fair bits, one per binary digit of the
// probability, lowest digit first (a 1 digit ORs in a fresh word, a 0 digit
// ANDs it). Returns the number of bits set, nothing when `stage` asked to stop
// between megabytes. The data is overwritten.
std::optional<uint64_t> SetBitsIndependently(std::vector<uint8_t>& data, uint32_t t, int k,
                                             RandomBits& random, const Stage& stage) {
    const int skip = std::countr_zero(t);  // low zero digits change nothing from all-zero
    auto word = [&] {
        uint64_t x = 0;
        for (int digit = skip; digit < k; ++digit) {
            const uint64_t r = random.Next64();
            x = ((t >> digit) & 1u) != 0 ? (x | r) : (x & r);
        }
        return x;
    };
    uint64_t set = 0;
    const size_t whole = data.size() / 8 * 8;
    constexpr size_t kReportEvery = size_t{1} << 20;
    for (size_t at = 0; at < whole; at += 8) {
        if (at % kReportEvery == 0 &&
            !stage.Continue(static_cast<double>(at) / static_cast<double>(data.size()))) {
            return std::nullopt;
        }
        const uint64_t x = word();
        std::memcpy(data.data() + at, &x, 8);
        set += static_cast<uint64_t>(std::popcount(x));
    }
    if (whole < data.size()) {
        const uint64_t x = word();
        for (size_t at = whole; at < data.size(); ++at) {
            data[at] = static_cast<uint8_t>(x >> (8 * (at - whole)));
            set += static_cast<uint64_t>(std::popcount(data[at]));
        }
    }
    return set;
}

// The two stages; `firstShare` is the first stage's part of the whole cost.
bool Place(std::vector<uint8_t>& data, uint64_t flips, bool startFromOnes, uint32_t t, int k,
           RandomSource& source, const Progress* progress, double firstShare) {
    RandomBits random(source);
    uint64_t placed = 0;
    if (t != 0) {
        const auto set =
            SetBitsIndependently(data, t, k, random, Stage(progress, data.size(), 0, firstShare));
        if (!set) {
            return false;
        }
        placed = *set;
        if (startFromOnes) {
            for (auto& byte : data) {
                byte = static_cast<uint8_t>(~byte);
            }
        }
    }
    // A flipped bit is one that no longer has the starting value.
    const bool flippedIsOne = !startFromOnes;
    const Stage second(progress, data.size(), firstShare, 1);
    if (placed < flips) {
        return FlipUniformBits(data, !flippedIsOne, flips - placed, random, second);
    }
    if (placed > flips) {
        return FlipUniformBits(data, flippedIsOne, placed - flips, random, second);
    }
    return true;
}

}  // namespace

// Places exactly `flips` bits that differ from the starting value (at most
// half of all bits), every placement equally likely.
//
// Flipping one bit at a time costs a draw and a cache miss per bit. Instead,
// most bits are first set independently, at a probability near the target
// share; the count then differs from `flips` by a little, and bits of the
// surplus kind are flipped back, or bits of the missing kind added, one at a
// time as above. Given how many bits the first stage set, every placement of
// them is equally likely, and each later flip is uniform among the bits it may
// take, so every placement of exactly `flips` bits is equally likely in the end.
bool PlaceFlips(std::vector<uint8_t>& data, uint64_t flips, bool startFromOnes,
                RandomSource& random, const Progress* progress) {
    const uint64_t bits = uint64_t{8} * data.size();
    if (flips == 0) {
        return true;
    }

    // Cost in fair bits drawn: the first stage takes (k - trailing zeros of t)
    // bits per data bit; a correction try takes a 31-bit draw and a likely
    // cache miss, measured at about 80 fair bits' worth, and takes 1 / (share
    // of bits it may flip) tries per flip. Choose the cheapest probability t /
    // 2^k, or none at all.
    constexpr double kTryCost = 80;
    const double b = static_cast<double>(bits);
    const double q = static_cast<double>(flips) / b;
    // Tries to go from density `from` to `to` one uniform flip at a time.
    auto tries = [&](double from, double to) {
        return to >= from ? b * std::log((1 - from) / (1 - to)) : b * std::log(from / to);
    };
    uint32_t bestT = 0;
    int bestK = 0;
    double best = kTryCost * tries(0, q);
    double bestFirst = 0;
    for (int k = 1; k <= 10; ++k) {
        const double scaled = q * static_cast<double>(1u << k);
        for (double near : {std::floor(scaled), std::ceil(scaled)}) {
            const uint32_t t = static_cast<uint32_t>(near);
            if (t == 0 || t >= (1u << k)) {
                continue;
            }
            const double p = near / static_cast<double>(1u << k);
            // The first stage's count spreads by its standard deviation.
            const double spread = std::sqrt(b * p * (1 - p)) / std::min(p, 1 - p);
            const double first = b * (k - std::countr_zero(t));
            const double cost = first + kTryCost * (tries(p, q) + spread);
            if (cost < best) {
                best = cost;
                bestFirst = first;
                bestT = t;
                bestK = k;
            }
        }
    }

    return Place(data, flips, startFromOnes, bestT, bestK, random, progress,
                 best > 0 ? bestFirst / best : 0);
}

void PlaceFlipsWith(std::vector<uint8_t>& data, uint64_t flips, bool startFromOnes, uint32_t t,
                    int k, RandomSource& random) {
    Place(data, flips, startFromOnes, t, k, random, nullptr, 0);
}
