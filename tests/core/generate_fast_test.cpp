// Key generation places exactly the asked number of set bits, and every
// placement of them is equally likely, whichever way the bits got there.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <random>

#include "TestSupport.hpp"
#include "key/BitPlacement.hpp"
#include "key/KeyFile.hpp"
#include "key/Random.hpp"

namespace {

uint64_t CountOnes(const std::vector<uint8_t>& data) {
    uint64_t ones = 0;
    for (uint8_t b : data) {
        ones += static_cast<uint64_t>(std::popcount(b));
    }
    return ones;
}

// The placement as a number, for data of at most 8 bytes.
uint64_t Pattern(const std::vector<uint8_t>& data) {
    uint64_t pattern = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        pattern |= uint64_t{data[i]} << (8 * i);
    }
    return pattern;
}

double Binomial(int n, int k) {
    double c = 1;
    for (int i = 1; i <= k; ++i) {
        c = c * (n - k + i) / i;
    }
    return c;
}

// Pearson's statistic of the counts against equal shares over `cells` cells;
// cells never seen count as 0.
double ChiSquare(const std::map<uint64_t, int>& counts, double cells, int samples) {
    const double expected = samples / cells;
    double chi = 0;
    for (const auto& [pattern, n] : counts) {
        chi += (n - expected) * (n - expected) / expected;
    }
    chi += (cells - static_cast<double>(counts.size())) * expected;
    return chi;
}

// Far above what equal shares give (mean = degrees of freedom, spread
// sqrt(2 dof)), far below what a placement that favours some bits gives.
double ChiSquareLimit(double cells) {
    return (cells - 1) + 7 * std::sqrt(2 * (cells - 1));
}

TEST(GenerateFast, ExactNumberOfOnesAcrossThePercentRange) {
    SeededRandom seeded(11);
    // Data of 9952, 299643 (not a multiple of 8) and 3999592 bytes.
    const uint32_t sizes[][2] = {{10, 10000}, {25, 299751}, {100, 4000000}};
    for (const auto& size : sizes) {
        for (int32_t percent : {0, 1, 10, 33, 49, 50, 51, 90, 99, 100}) {
            KeyFile key(seeded);
            ASSERT_EQ(key.Generate(size[0], size[1], percent), generate::kSuccess);
            ASSERT_EQ(key.data.size(), key.dataLength);
            EXPECT_EQ(CountOnes(key.data), OnesFor(key.dataLength, percent))
                << size[1] << " bytes, " << percent << "%";
        }
    }
}

TEST(GenerateFast, ExactNumberWithTheKernelSource) {
    RandomSource kernel;
    for (int32_t percent : {1, 33, 50, 77}) {
        KeyFile key(kernel);
        EXPECT_EQ(key.Generate(10, 1000003, percent), generate::kSuccess);
        EXPECT_EQ(CountOnes(key.data), OnesFor(key.dataLength, percent)) << percent << "%";
    }
}

TEST(GenerateFast, EveryWayOfPlacingTheBitsGivesTheExactCount) {
    // Each first stage, with too few or too many bits after it, and none.
    SeededRandom seeded(12);
    struct Case {
        uint32_t t;
        int k;
    };
    const Case stages[] = {{0, 0}, {1, 1}, {1, 3}, {3, 4}, {5, 4}, {13, 5}, {1, 10}};
    for (const Case& stage : stages) {
        for (uint64_t flips :
             {uint64_t{1}, uint64_t{7}, uint64_t{5000}, uint64_t{12345}, uint64_t{40000}}) {
            for (bool fromOnes : {false, true}) {
                std::vector<uint8_t> data(10001, fromOnes ? 0xFF : 0x00);
                PlaceFlipsWith(data, flips, fromOnes, stage.t, stage.k, seeded);
                const uint64_t ones = CountOnes(data);
                EXPECT_EQ(fromOnes ? data.size() * 8 - ones : ones, flips)
                    << "t " << stage.t << ", k " << stage.k << ", flips " << flips;
            }
        }
    }
}

TEST(GenerateFast, EveryPlacementIsEquallyLikely) {
    // On keys of two bytes every placement can be counted: 16 bits with 1 to
    // 3 of them set, or all but 1 to 3, give 16 to 560 placements.
    SeededRandom seeded(13);
    for (int32_t percent : {7, 13, 19, 82, 88, 94}) {
        const int ones = static_cast<int>(OnesFor(2, percent));
        const double cells = Binomial(16, ones);
        const int samples = static_cast<int>(cells) * 100;
        std::map<uint64_t, int> counts;
        for (int i = 0; i < samples; ++i) {
            KeyFile key(seeded);
            EXPECT_EQ(key.Generate(1, 14, percent), generate::kSuccess);  // two bytes of data
            ASSERT_EQ(CountOnes(key.data), static_cast<uint64_t>(ones));
            ++counts[Pattern(key.data)];
        }
        EXPECT_LT(ChiSquare(counts, cells, samples), ChiSquareLimit(cells)) << percent << "%";
    }
}

TEST(GenerateFast, EveryPlacementIsEquallyLikelyWhateverTheFirstStage) {
    // 16 bits with 3 of them flipped: 560 placements, reached through a first
    // stage that leaves too many, too few or none.
    SeededRandom seeded(14);
    struct Case {
        uint32_t t;
        int k;
    };
    for (const Case stage : {Case{0, 0}, Case{1, 1}, Case{1, 3}, Case{1, 4}, Case{3, 4}}) {
        for (bool fromOnes : {false, true}) {
            const double cells = Binomial(16, 3);
            const int samples = 100 * static_cast<int>(cells);
            std::map<uint64_t, int> counts;
            for (int i = 0; i < samples; ++i) {
                std::vector<uint8_t> data(2, fromOnes ? 0xFF : 0x00);
                PlaceFlipsWith(data, 3, fromOnes, stage.t, stage.k, seeded);
                ++counts[Pattern(data)];
            }
            ASSERT_EQ(counts.size() <= cells, true);
            EXPECT_LT(ChiSquare(counts, cells, samples), ChiSquareLimit(cells))
                << "t " << stage.t << ", k " << stage.k << ", from ones " << fromOnes;
        }
    }
}

TEST(GenerateFast, SetBitsAreSpreadOverBitPlacesAndSegments) {
    // In a large key the share of set bits is the same at every place of a
    // 64-bit word (byte within the word, bit within the byte) and in every
    // segment, up to the chance spread of the counts.
    SeededRandom seeded(15);
    for (int32_t percent : {1, 10, 33, 50, 90}) {
        KeyFile key(seeded);
        EXPECT_EQ(key.Generate(20, 8000000, percent), generate::kSuccess);
        const double share =
            static_cast<double>(OnesFor(key.dataLength, percent)) / (8.0 * key.dataLength);
        auto expectNear = [&](uint64_t set, uint64_t total, const std::string& where) {
            const double tolerance = 6 * std::sqrt(share * (1 - share) / total) + 1e-9;
            EXPECT_NEAR(static_cast<double>(set) / total, share, tolerance)
                << percent << "%, " << where;
        };
        uint64_t byPlace[64] = {};
        for (size_t i = 0; i < key.data.size(); ++i) {
            for (int bit = 0; bit < 8; ++bit) {
                byPlace[(i % 8) * 8 + bit] += (key.data[i] >> bit) & 1u;
            }
        }
        for (int place = 0; place < 64; ++place) {
            const uint64_t total = (key.data.size() + 7 - place / 8) / 8;
            expectNear(byPlace[place], total,
                       "byte " + std::to_string(place / 8) + " bit " + std::to_string(place % 8));
        }
        for (uint32_t j = 0; j < key.keyCount; ++j) {
            uint64_t set = 0;
            for (uint32_t i = 0; i < key.lengths[j]; ++i) {
                set += static_cast<uint64_t>(std::popcount(key.data[key.offsets[j] + i]));
            }
            expectNear(set, uint64_t{8} * key.lengths[j], "segment " + std::to_string(j));
        }
    }
}

TEST(RandomDraws, BulkDrawsFollowTheSameSequence) {
    std::mt19937 a(5), b(5);
    RandomSource repeatable([&] { return static_cast<uint32_t>(a()); });
    std::vector<uint32_t> bulk(1000);
    repeatable.Draws(bulk.data(), bulk.size());
    for (uint32_t d : bulk) {
        ASSERT_EQ(d, static_cast<uint32_t>(b()) & 0x7FFFFFFFu);
    }

    // From the kernel: below 2^31, every bit used, hardly ever repeated; the
    // request spans what one draw at a time had left in its buffer.
    RandomSource kernel;
    kernel.Init();
    (void)kernel.Draw();
    std::vector<uint32_t> drawn(100000);
    kernel.Draws(drawn.data(), drawn.size());
    uint32_t orAll = 0;
    for (uint32_t d : drawn) {
        ASSERT_LT(d, 0x80000000u);
        orAll |= d;
    }
    EXPECT_EQ(orAll, 0x7FFFFFFFu);
    std::sort(drawn.begin(), drawn.end());
    EXPECT_GT(std::unique(drawn.begin(), drawn.end()) - drawn.begin(), 99990);
}

}  // namespace
