// The tiled keystream must give the same bytes and leave the same positions
// as the byte-at-a-time definition, for every key, start and split.

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <tuple>

#include "TestSupport.hpp"
#include "cipher/Keystream.hpp"
#include "key/KeyFile.hpp"

namespace {

constexpr uint32_t kMax = 0xFFFFFFFFu;

// Runs the fast form, as `options` ask, over `bytes` in pieces of the given
// sizes (a size of 0 or less is a call that must change nothing), and the
// reference over the whole buffer at once, then compares bytes and positions.
void ExpectSameAsReference(const KeyFile& start, const Bytes& plain,
                           const std::vector<int64_t>& pieces, bool subtract,
                           const std::string& what, const KeystreamOptions& options) {
    KeyFile fast = start, reference = start;
    Bytes got = plain, want = plain;
    ApplyKeystreamReference(reference, want.data(), static_cast<int64_t>(want.size()), subtract);
    size_t at = 0;
    for (int64_t piece : pieces) {
        ApplyKeystream(fast, got.data() + at, piece, subtract, options);
        at += piece > 0 ? static_cast<size_t>(piece) : 0;
    }
    ASSERT_EQ(at, plain.size()) << what;
    ASSERT_EQ(fast.positions, reference.positions) << what;
    if (got != want) {
        size_t first = 0;
        while (got[first] == want[first]) {
            ++first;
        }
        FAIL() << what << ": first differing byte at " << first;
    }
}

uint32_t StartFor(std::mt19937& gen, uint32_t length) {
    const uint64_t l = length;
    switch (gen() % 9) {
        case 0:
            return 0;
        case 1:
            return static_cast<uint32_t>(l == 0 ? 0 : l - 1);
        case 2:
            return length;  // turns into 0 at its first use
        case 3:
            return static_cast<uint32_t>(std::min<uint64_t>(l + 1, kMax));
        case 4:
            return kMax;
        case 5:
            return kMax - 1;  // the largest start a draw can give
        case 6:
            return static_cast<uint32_t>(std::min<uint64_t>(3 * l + 5, kMax));
        case 7:
            return length == 0 ? 0 : static_cast<uint32_t>(gen() % length);
        default:
            return static_cast<uint32_t>(gen());
    }
}

uint32_t LengthFor(std::mt19937& gen) {
    switch (gen() % 8) {
        case 0:
            return 0;  // never made by Generate, and refused on load; still defined here
        case 1:
            return 1;
        case 2:
            return 2 + gen() % 15;
        case 3:
            return 17 + gen() % 400;
        case 4:
            return 8190 + gen() % 5;  // around the tile size
        case 5:
            return 16383 + gen() % 3;
        case 6:
            return 1000 + gen() % 30000;
        default:
            return 30000 + gen() % 120000;
    }
}

std::vector<int64_t> RandomPieces(std::mt19937& gen, size_t total) {
    std::vector<int64_t> pieces;
    size_t left = total;
    while (left > 0) {
        int64_t piece;
        switch (gen() % 6) {
            case 0:
                piece = 1;
                break;
            case 1:
                piece = -static_cast<int64_t>(gen() % 3);  // 0 or a negative count
                break;
            case 2:
                piece = 1 + gen() % 100;
                break;
            case 3:
                piece = 8192;
                break;
            default:
                piece = 1 + gen() % (total + 1);
                break;
        }
        if (piece > static_cast<int64_t>(left)) {
            piece = static_cast<int64_t>(left);
        }
        pieces.push_back(piece);
        left -= piece > 0 ? static_cast<size_t>(piece) : 0;
    }
    return pieces;
}

// Every test runs with each vector width the machine can run, and with every
// call shared among 1, 2 and 3 threads, cut at exact fractions of its length.
class KeystreamEquivalence : public ::testing::TestWithParam<std::tuple<int, int>> {
protected:
    void SetUp() override {
        const auto [width, threads] = GetParam();
        if (!KeystreamVectorsAvailable(width)) {
            GTEST_SKIP() << width << "-byte vectors do not run on this processor";
        }
        options_ = {width, threads};
    }
    KeystreamOptions options_;
};

INSTANTIATE_TEST_SUITE_P(WidthsAndThreads, KeystreamEquivalence,
                         ::testing::Combine(::testing::Values(16, 32), ::testing::Values(1, 2, 3)),
                         [](const auto& info) {
                             return std::to_string(std::get<0>(info.param)) + "Bytes" +
                                    std::to_string(std::get<1>(info.param)) + "Threads";
                         });

TEST_P(KeystreamEquivalence, RandomKeysStartsAndSplits) {
    std::mt19937 gen(20240608);
    const uint32_t segmentCounts[] = {1, 1, 2, 3, 5, 10, 17, 50, 100};
    for (int trial = 0; trial < 240; ++trial) {
        const uint32_t segments = segmentCounts[gen() % std::size(segmentCounts)];
        std::vector<uint32_t> lengths(segments);
        for (auto& l : lengths) {
            l = LengthFor(gen);
        }
        KeyFile key = MakeKey(lengths, gen());
        for (uint32_t j = 0; j < segments; ++j) {
            key.positions[j] = StartFor(gen, lengths[j]);
        }
        // Keep the reference's work (segments x bytes) bounded.
        const size_t sizes[] = {1, 100, 1 + gen() % 300, 1 + gen() % 20000,
                                1 + gen() % (4000000 / segments)};
        const size_t size = sizes[gen() % std::size(sizes)];
        const Bytes plain = RandomBytes(size, gen());
        const bool subtract = gen() % 2 == 1;
        const std::string what = "trial " + std::to_string(trial) + ", " +
                                 std::to_string(segments) + " segments, " + std::to_string(size) +
                                 " bytes";
        ExpectSameAsReference(key, plain, {static_cast<int64_t>(size)}, subtract, what + ", whole",
                              options_);
        ExpectSameAsReference(key, plain, RandomPieces(gen, size), subtract, what + ", split",
                              options_);
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST_P(KeystreamEquivalence, EdgeStartsOfSingleSegments) {
    // One segment with another beside it of length 0: each start at, just
    // below and above the length and at the top of the range, for counts that
    // end inside, at and past a tile and a cycle.
    for (uint32_t length : {1u, 2u, 3u, 7u, 8191u, 8192u, 8193u, 100000u}) {
        for (uint64_t start :
             {uint64_t{0}, uint64_t{length} - 1, uint64_t{length}, uint64_t{length} + 1,
              uint64_t{2} * length, uint64_t{kMax}, uint64_t{kMax} - 1}) {
            for (int64_t count : {1, 2, 100, 8191, 8192, 8193, 20000}) {
                KeyFile key = MakeKey({length, 0}, length);
                key.positions = {static_cast<uint32_t>(start), 12345};
                const Bytes plain = RandomBytes(static_cast<size_t>(count), 1);
                const std::string what = "length " + std::to_string(length) + ", start " +
                                         std::to_string(start) + ", count " + std::to_string(count);
                ExpectSameAsReference(key, plain, {count}, false, what, options_);
                ExpectSameAsReference(key, plain, {count}, true, what + ", subtract", options_);
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}

TEST_P(KeystreamEquivalence, EverySplitPointOfShortCalls) {
    // Calls of every length up to a few cycles of the longer segments, so
    // that the cuts between the threads' parts fall on every index of every
    // segment, starts at and past the lengths included.
    const KeyFile key = MakeKey({1, 2, 3, 7, 64, 65, 300, 0, 8193}, 11);
    const std::vector<std::vector<uint32_t>> starts = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {1, 2, 3, 7, 64, 65, 300, 5, 8193},
        {kMax, kMax - 1, 5, 6, 63, 130, 299, kMax, 8192},
    };
    for (const auto& start : starts) {
        for (int64_t count = 1; count <= 700; ++count) {
            KeyFile k = key;
            k.positions = start;
            const Bytes plain =
                RandomBytes(static_cast<size_t>(count), static_cast<uint32_t>(count));
            const std::string what =
                "count " + std::to_string(count) + ", start " + std::to_string(start[0]);
            ExpectSameAsReference(k, plain, {count}, count % 2 == 1, what, options_);
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

TEST_P(KeystreamEquivalence, DecryptingInOtherPiecesRestoresThePlainBytes) {
    std::mt19937 gen(7);
    for (int trial = 0; trial < 40; ++trial) {
        const uint32_t segments = 1 + gen() % 20;
        std::vector<uint32_t> lengths(segments);
        for (auto& l : lengths) {
            l = 1 + LengthFor(gen);
        }
        KeyFile key = MakeKey(lengths, gen());
        for (uint32_t j = 0; j < segments; ++j) {
            key.positions[j] = StartFor(gen, lengths[j]);
        }
        const std::vector<uint32_t> start = key.positions;
        const size_t size = 1 + gen() % 50000;
        const Bytes plain = RandomBytes(size, gen());
        Bytes bytes = plain;
        size_t at = 0;
        for (int64_t piece : RandomPieces(gen, size)) {
            ApplyKeystream(key, bytes.data() + at, piece, false, options_);
            at += piece > 0 ? static_cast<size_t>(piece) : 0;
        }
        const std::vector<uint32_t> end = key.positions;
        key.positions = start;
        at = 0;
        for (int64_t piece : RandomPieces(gen, size)) {
            ApplyKeystream(key, bytes.data() + at, piece, true, options_);
            at += piece > 0 ? static_cast<size_t>(piece) : 0;
        }
        EXPECT_EQ(key.positions, end) << "trial " << trial;
        ASSERT_EQ(bytes, plain) << "trial " << trial;
    }
}

TEST_P(KeystreamEquivalence, EmptySegmentsKeepTheirPositions) {
    KeyFile key = MakeKey({0, 5, 0, 9000, 0}, 3);
    key.positions = {kMax, 4, 77, 9000, 0};
    Bytes bytes = RandomBytes(20000, 4);
    ApplyKeystream(key, bytes.data(), static_cast<int64_t>(bytes.size()), false, options_);
    EXPECT_EQ(key.positions[0], kMax);
    EXPECT_EQ(key.positions[2], 77u);
    EXPECT_EQ(key.positions[4], 0u);

    // A key of nothing but empty segments changes no byte.
    KeyFile empty = MakeKey({0, 0}, 5);
    empty.positions = {3, 4};
    const Bytes plain = RandomBytes(100, 6);
    Bytes same = plain;
    ApplyKeystream(empty, same.data(), 100, false, options_);
    EXPECT_EQ(same, plain);
    EXPECT_EQ(empty.positions, (std::vector<uint32_t>{3, 4}));
}

// A cache forced small enough that the key no longer fits: the segments are
// applied a few groups at a time over stretches of the data, and the bytes
// and positions are still the definition's, for calls that end inside, at and
// past a stretch, cut into pieces anywhere, and shared among the threads.
TEST_P(KeystreamEquivalence, GroupsSizedToTheCacheOverStretches) {
    std::mt19937 gen(31337);
    struct Case {
        int64_t cacheBytes;    // of a key of about 1.1 MB in 40 segments
        int64_t stretchBytes;  // the data one run of groups covers
    };
    for (const Case& c : {Case{1, 1}, Case{200000, 1000}, Case{200000, 8192}, Case{400000, 99991},
                          Case{1000000, 300000}, Case{1 << 20, 0}}) {
        for (int trial = 0; trial < 6; ++trial) {
            std::vector<uint32_t> lengths(40);
            for (auto& l : lengths) {
                l = LengthFor(gen) % 60000;
            }
            KeyFile key = MakeKey(lengths, gen());
            for (uint32_t j = 0; j < lengths.size(); ++j) {
                key.positions[j] = StartFor(gen, lengths[j]);
            }
            const int64_t stretch = c.stretchBytes > 0 ? c.stretchBytes : 4 << 20;
            const size_t sizes[] = {1, static_cast<size_t>(stretch),
                                    static_cast<size_t>(stretch) + 1,
                                    3 * static_cast<size_t>(stretch) - 7, 1 + gen() % 200000};
            const size_t size = std::min<size_t>(sizes[trial % std::size(sizes)], 400000);
            const Bytes plain = RandomBytes(size, gen());
            KeystreamOptions options = options_;
            options.cacheBytes = c.cacheBytes;
            options.stretchBytes = c.stretchBytes;
            const std::string what = "cache " + std::to_string(c.cacheBytes) + ", stretch " +
                                     std::to_string(c.stretchBytes) + ", " + std::to_string(size) +
                                     " bytes";
            const bool subtract = trial % 2 == 1;
            ExpectSameAsReference(key, plain, {static_cast<int64_t>(size)}, subtract,
                                  what + ", whole", options);
            ExpectSameAsReference(key, plain, RandomPieces(gen, size), subtract, what + ", split",
                                  options);
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

// Without forcing: a call large enough to be shared among the machine's
// cores, cut on cache-line boundaries, made from the main thread and from
// another thread, and from two threads at once on two keys.
TEST(KeystreamSharing, LargeCallsFromAnyThread) {
    std::mt19937 gen(99);
    std::vector<uint32_t> lengths = {1, 5, 4093, 8191, 8192, 100003, 700001};
    for (int i = 0; i < 5; ++i) {
        lengths.push_back(30000 + gen() % 300000);
    }
    KeyFile key = MakeKey(lengths, 12);
    for (auto& p : key.positions) {
        p = static_cast<uint32_t>(gen());
    }
    const Bytes plain = RandomBytes((size_t{3} << 20) + 13, 13);
    const int64_t pieces[] = {static_cast<int64_t>(plain.size())};
    ExpectSameAsReference(key, plain, {pieces[0]}, false, "main thread", {});
    std::thread other(
        [&] { ExpectSameAsReference(key, plain, {pieces[0]}, true, "other thread", {}); });
    other.join();

    KeyFile second = MakeKey({77777, 300001, 5, 123456}, 14);
    std::thread a(
        [&] { ExpectSameAsReference(key, plain, {pieces[0]}, false, "first of two", {}); });
    std::thread b([&] {
        ExpectSameAsReference(second, plain, {1 << 20, pieces[0] - (1 << 20)}, true,
                              "second of two", {});
    });
    a.join();
    b.join();
}

}  // namespace
