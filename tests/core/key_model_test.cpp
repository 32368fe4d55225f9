/*
 * Tests the random source and the in-memory key built on it: bounded draws, start positions,
 * generated lengths and bits, and clearing. Most tests put a seeded, fixed or counting generator
 * in place of the kernel's, which makes the arithmetic repeatable or predictable to the number.
 * Generated keys go through ExpectTiling, which checks that the segments fill the data without
 * gaps, and CountOnes, which compares the real number of set bits with the one asked for.
 */
#include <gtest/gtest.h>

#include <bit>
#include <numeric>
#include <sstream>
#include <thread>

#include "TestSupport.hpp"
#include "key/KeyFile.hpp"
#include "key/Random.hpp"

namespace {

uint64_t CountOnes(const KeyFile& key) {
    uint64_t ones = 0;
    for (uint8_t b : key.data) {
        ones += std::popcount(b);
    }
    return ones;
}

// Each offset must be the sum of the lengths before it: lengths 3, 4, 5 need offsets 0, 3, 7 and a
// dataLength of 12. The sum is kept in 64 bits so that a total wrapped at 2^32 cannot pass. A
// failed ASSERT leaves this helper but not the calling test.
void ExpectTiling(const KeyFile& key) {
    ASSERT_EQ(key.lengths.size(), key.keyCount);
    ASSERT_EQ(key.offsets.size(), key.keyCount);
    uint64_t sum = 0;
    for (uint32_t i = 0; i < key.keyCount; ++i) {
        EXPECT_EQ(key.offsets[i], sum) << "segment " << i;
        EXPECT_GE(key.lengths[i], 1u) << "segment " << i;
        sum += key.lengths[i];
    }
    EXPECT_EQ(sum, key.dataLength);
}

std::vector<uint64_t> Numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<uint64_t> out;
    uint64_t v;
    // Extraction skips any run of white space, so doubled or outer blanks go unnoticed here and
    // need checks of their own.
    while (in >> v) {
        out.push_back(v);
    }
    return out;
}

TEST(RandomBelow, StaysBelowItsBound) {
    SeededRandom seeded(1);
    for (uint32_t n : {1u, 2u, 3u, 10u, 1000u, 0x7FFFFFFFu, 0x80000000u}) {
        for (int i = 0; i < 2000; ++i) {
            ASSERT_LT(RandomBelow(seeded, n), n) << "bound " << n;
        }
    }
    EXPECT_EQ(RandomBelow(seeded, 1), 0u);
}

TEST(RandomBelow, AddsTheClockWithWrapAround) {
    // A fixed draw and clock make the arithmetic visible.
    struct Case {
        uint32_t clock, draw, bound, expected;
    };
    // The draw is reduced by the bound first, then the clock is added modulo 2^32, and the sum is
    // reduced again. The fourth row tells the order apart: 1000 mod 1000 is 0, leaving 4294967280
    // mod 1000 = 280, whereas adding the whole draw would wrap and give 984.
    const Case cases[] = {
        {100, 5, 10, 5},                                 // (100 + 5) mod 10
        {7, 0x7FFFFFFF, 0x80000000u, 6},                 // (7 + r) mod 2^31, r unreduced
        {0xFFFFFFFF, 3, 0x80000000u, 2},                 // t + r wraps at 2^32
        {0xFFFFFFF0, 1000, 1000, (0xFFFFFFF0u % 1000)},  // r mod n is 0
        {12345, 999, 1, 0},
    };
    for (const auto& c : cases) {
        RandomSource fixed([&] { return c.draw; }, [&] { return c.clock; });
        EXPECT_EQ(RandomBelow(fixed, c.bound), c.expected)
            << c.clock << " " << c.draw << " " << c.bound;
    }
}

TEST(RandomSource, KernelDrawsAre31BitsAndVary) {
    RandomSource kernel;
    kernel.Init();
    uint32_t orAll = 0;
    std::vector<uint32_t> seen;
    for (int i = 0; i < 4000; ++i) {  // crosses a buffer refill
        uint32_t d = kernel.Draw();
        ASSERT_LT(d, 0x80000000u);
        orAll |= d;
        seen.push_back(d);
    }
    // With 4000 draws, each of the 31 bits should have been set at least once; a stuck bit would
    // be missing here.
    EXPECT_EQ(orAll, 0x7FFFFFFFu);
    std::sort(seen.begin(), seen.end());
    // Sorting first brings equal values together, as std::unique needs. Up to nine repeats are
    // tolerated, though even one is unlikely among 2^31 values.
    EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 3990);
}

TEST(RandomSource, ThreadsDrawingAtOnceEachGetTheirOwnDraws) {
    // A plain counter as the generator: with the source unguarded, two
    // threads would take the same value or skip one (and TSan reports it).
    uint32_t next = 0;
    RandomSource counter([&] { return next++; });
    constexpr int kThreads = 4, kRounds = 2000, kBatch = 7;
    std::vector<std::vector<uint32_t>> drawn(kThreads);
    {
        // The jthreads join at the end of this block, so drawn is read only after the last thread
        // has finished.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kRounds; ++i) {
                    // Each thread appends to its own inner vector, and the outer one keeps its
                    // size, so the recording needs no lock.
                    drawn[t].push_back(counter.Draw());
                    uint32_t batch[kBatch];
                    counter.Draws(batch, kBatch);
                    // One call's draws are one unbroken run.
                    for (int j = 1; j < kBatch; ++j) {
                        ASSERT_EQ(batch[j], batch[0] + j);
                    }
                    drawn[t].insert(drawn[t].end(), batch, batch + kBatch);
                }
            });
        }
    }
    std::vector<uint32_t> all;
    for (const auto& d : drawn) {
        all.insert(all.end(), d.begin(), d.end());
    }
    std::sort(all.begin(), all.end());
    // 4 * 2000 * (1 + 7) = 64000 draws. Sorted, they must be exactly 0 to 63999, which rules out a
    // value taken twice and a value skipped.
    ASSERT_EQ(all.size(), size_t{kThreads} * kRounds * (1 + kBatch));
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(all[i], i);
    }
}

TEST(NewPositions, TextHoldsTheDrawnPositionsAsUnsignedDecimals) {
    SeededRandom seeded(2);
    KeyFile key = MakeKey({5, 6, 7}, 1, seeded);
    key.NewPositions();
    auto first = Numbers(key.positionsText);
    ASSERT_EQ(first.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(first[i], key.positions[i]);
    }
    EXPECT_EQ(key.positionsText.find("  "), std::string::npos);
    EXPECT_NE(key.positionsText.front(), ' ');
    EXPECT_NE(key.positionsText.back(), ' ');
    const std::string firstText = key.positionsText;
    key.NewPositions();
    EXPECT_NE(key.positionsText, firstText);

    // Two maximal draws give a sum above 2^31, written without a sign.
    RandomSource maximal([] { return 0x7FFFFFFFu; }, [] { return 0u; });
    KeyFile one = MakeKey({4}, 1, maximal);
    one.NewPositions();
    // 2 * 2147483647 = 4294967294, which a signed 32-bit print would show as -2.
    EXPECT_EQ(one.positionsText, "4294967294");
}

// One row of expected numbers. dataLength is fileSize - 8 - 4 * count, and ones is dataLength * 8
// * percent / 100 rounded down. For 10 segments, 10000 bytes and 90 percent that is 9952 bytes and
// 71654 ones, from 71654.4.
struct GenerateCase {
    uint32_t count, fileSize;
    int32_t percent;
    uint32_t dataLength;
    uint64_t ones;
};

class GenerateNumbers : public ::testing::TestWithParam<GenerateCase> {};

TEST_P(GenerateNumbers, DataLengthOnesAndTiling) {
    const auto& c = GetParam();
    SeededRandom seeded(c.count * 31 + c.percent);
    KeyFile key(seeded);
    EXPECT_EQ(key.Generate(c.count, c.fileSize, c.percent), generate::kSuccess);
    EXPECT_EQ(key.keyCount, c.count);
    EXPECT_EQ(key.dataLength, c.dataLength);
    EXPECT_EQ(OnesFor(key.dataLength, c.percent), c.ones);
    ASSERT_EQ(key.data.size(), c.dataLength);
    EXPECT_EQ(CountOnes(key), c.ones);
    ExpectTiling(key);
    EXPECT_EQ(Numbers(key.positionsText).size(), c.count);
}

INSTANTIATE_TEST_SUITE_P(Table, GenerateNumbers,
                         ::testing::Values(GenerateCase{10, 10000, 50, 9952, 39808},
                                           GenerateCase{10, 10000, 90, 9952, 71654},
                                           GenerateCase{10, 10000, 10, 9952, 7961},
                                           GenerateCase{1, 5000, 37, 4988, 14764},
                                           GenerateCase{3, 100, 0, 80, 0},
                                           GenerateCase{3, 100, 100, 80, 640}));

TEST(Generate, StartingPatternFollowsTheShareOfOnes) {
    // With few flips most bytes keep the starting value.
    SeededRandom seeded(3);
    KeyFile key(seeded);
    EXPECT_EQ(key.Generate(10, 10000, 10), generate::kSuccess);
    // A byte stays 0x00 when none of its eight bits is set. If the ones are spread evenly, that is
    // about 0.9^8, or 43 percent, of 9952 bytes, roughly 4280. At 90 percent the same holds for
    // 0xFF.
    EXPECT_GT(std::count(key.data.begin(), key.data.end(), 0x00), 3000);
    EXPECT_EQ(key.Generate(10, 10000, 90), generate::kSuccess);
    EXPECT_GT(std::count(key.data.begin(), key.data.end(), 0xFF), 3000);
}

TEST(Generate, LargeCountsNeedSixtyFourBitArithmetic) {
    // The product 19999872 * 8 * 30 = 4799969280 is already above 2^32 before the division by 100.
    EXPECT_EQ(OnesFor(19999872, 30), 47999692u);
    EXPECT_EQ(OnesFor(99999592, 90), 719997062u);

    // 100 raw lengths of a 100,000,000-byte key add up beyond 2^31. Percent 0
    // keeps this test to the lengths.
    SeededRandom seeded(4);
    KeyFile key(seeded);
    EXPECT_EQ(key.Generate(100, 100000000, 0), generate::kSuccess);
    EXPECT_EQ(key.dataLength, 99999592u);
    ExpectTiling(key);
    EXPECT_EQ(CountOnes(key), 0u);
}

TEST(Generate, SingleSegmentIsTheWholeData) {
    SeededRandom seeded(5);
    KeyFile key(seeded);
    EXPECT_EQ(key.Generate(1, 1000, 50), generate::kSuccess);
    ASSERT_EQ(key.keyCount, 1u);
    EXPECT_EQ(key.offsets[0], 0u);
    EXPECT_EQ(key.lengths[0], key.dataLength);
    EXPECT_EQ(key.positionsText.find(' '), std::string::npos);
}

TEST(Generate, NeverMakesAnEmptySegment) {
    // 100 segments over 9592 bytes: a raw draw below the scale (about 50)
    // would truncate to 0 in roughly every second key.
    for (uint32_t seed = 0; seed < 300; ++seed) {
        SeededRandom seeded(seed);
        KeyFile key(seeded);
        EXPECT_EQ(key.Generate(100, 10000, 0), generate::kSuccess);
        ExpectTiling(key);
        // ExpectTiling reports without ending the test, so this stops at the first bad key and
        // names its seed.
        if (HasFailure()) {
            FAIL() << "seed " << seed;
        }
    }
}

TEST(Generate, AllZeroDrawsAreDrawnAgain) {
    int calls = 0;
    // The first three draws (every raw length) are 0, which would leave a scale of 0.
    RandomSource zerosFirst([&] { return calls++ < 3 ? 0u : static_cast<uint32_t>(calls) * 7919u; },
                            [] { return 0u; });
    KeyFile key(zerosFirst);
    // The fourth draw is 4 * 7919 = 31676, since calls has been incremented by then, and later
    // draws grow from there, so a second round of lengths has something to scale.
    EXPECT_EQ(key.Generate(3, 1000, 50), generate::kSuccess);
    ExpectTiling(key);
}

TEST(Generate, TightKeysEndWithEverySegmentFilled) {
    // One data byte: every raw draw is 0, which must not loop forever.
    // As many data bytes as segments: a usable draw is rare, so the empty
    // segments are filled from the longest ones.
    struct Case {
        uint32_t count, fileSize;
    };
    // Each fileSize is 8 + 5 * count, which leaves one data byte per segment. The tiling can then
    // hold only if every length is exactly 1.
    for (const Case& c : {Case{1, 13}, Case{2, 18}, Case{50, 258}, Case{100, 508}}) {
        SeededRandom seeded(c.count);
        KeyFile key(seeded);
        EXPECT_EQ(key.Generate(c.count, c.fileSize, 50), generate::kSuccess);
        EXPECT_EQ(key.dataLength, c.count);
        ExpectTiling(key);
    }
}

TEST(KeyFileModel, ClearEmptiesEverything) {
    SeededRandom seeded(6);
    KeyFile key(seeded);
    EXPECT_EQ(key.Generate(10, 10000, 50), generate::kSuccess);
    key.Clear();
    EXPECT_EQ(key.keyCount, 0u);
    EXPECT_EQ(key.dataLength, 0u);
    EXPECT_TRUE(key.data.empty());
    EXPECT_TRUE(key.lengths.empty());
    EXPECT_TRUE(key.positionsText.empty());
    // One position entry remains after clearing, unlike the other vectors, so an empty key is not
    // recognised by the size of positions.
    EXPECT_EQ(key.positions.size(), 1u);
}

}  // namespace
