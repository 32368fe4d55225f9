// The wide byte sum against a plain loop, at every alignment and length that
// exercises its main loop, its 16-byte steps and its byte tail.

#include <gtest/gtest.h>

#include <random>

#include "TestSupport.hpp"
#include "base/ByteSum.hpp"

namespace {

uint32_t PlainSum(const uint8_t* bytes, size_t count, uint32_t sum) {
    for (size_t i = 0; i < count; ++i) {
        sum += bytes[i];
    }
    return sum;
}

TEST(ByteSumWide, MatchesAPlainLoopAtAnyAlignmentAndLength) {
    std::mt19937 gen(99);
    const Bytes bytes = RandomBytes(70000, 1);
    for (int trial = 0; trial < 20000; ++trial) {
        const size_t at = gen() % 64;
        const size_t count = trial < 400 ? static_cast<size_t>(trial) : gen() % (bytes.size() - at);
        const uint32_t start = trial % 3 == 0 ? 0u : static_cast<uint32_t>(gen());
        ASSERT_EQ(ByteSum(bytes.data() + at, count, start),
                  PlainSum(bytes.data() + at, count, start))
            << "at " << at << ", count " << count << ", start " << start;
    }
}

TEST(ByteSumWide, WrapsModulo2To32) {
    // 16,843,010 bytes of 255 are 2^32 + 254; starting near the top wraps again.
    const Bytes ones(16843010 + 37, 0xFF);
    for (size_t skip : {size_t{0}, size_t{1}, size_t{15}, size_t{37}}) {
        EXPECT_EQ(ByteSum(ones.data() + skip, 16843010), 254u) << skip;
        EXPECT_EQ(ByteSum(ones.data() + skip, 16843010, 0xFFFFFF00u), 254u - 256u) << skip;
    }
    EXPECT_EQ(ByteSum(ones.data(), ones.size(), 7), PlainSum(ones.data(), ones.size(), 7));
}

}  // namespace
