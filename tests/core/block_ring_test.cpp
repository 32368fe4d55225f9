#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cipher/BlockRing.hpp"

namespace {

std::vector<std::unique_ptr<uint8_t[]>> Buffers(size_t slots, uint64_t blockBytes) {
    std::vector<std::unique_ptr<uint8_t[]>> buffers;
    for (size_t i = 0; i < slots; ++i) {
        buffers.push_back(std::make_unique<uint8_t[]>(blockBytes));
    }
    return buffers;
}

// A stream whose byte at offset i is i mod 251, read by a reader that fails
// at one block and stored by a writer that fails at another; the caller adds
// 1 to every byte. Records what reached the writer and whether the reader
// ever ran further ahead than the free buffers allow.
struct Streams {
    Streams(uint64_t bytes, uint64_t block, int64_t failRead = -1, int64_t failWrite = -1)
        : total(bytes), blockBytes(block), failReadAt(failRead), failWriteAt(failWrite) {}

    uint64_t total;
    uint64_t blockBytes;
    int64_t failReadAt;
    int64_t failWriteAt;

    uint64_t readFrom = 0;
    std::atomic<int64_t> writes{0};
    std::atomic<bool> overran{false};
    std::vector<uint8_t> stored;

    BlockRing::Reader Reader(size_t slots) {
        return [this, slots](uint8_t* bytes, int64_t n) {
            const auto block = static_cast<int64_t>(readFrom / blockBytes);
            if (block >= writes.load() + static_cast<int64_t>(slots)) {
                overran = true;
            }
            if (block == failReadAt) {
                return FailureReason::kInputOutput;
            }
            for (int64_t i = 0; i < n; ++i) {
                bytes[i] = static_cast<uint8_t>((readFrom + static_cast<uint64_t>(i)) % 251);
            }
            readFrom += static_cast<uint64_t>(n);
            return FailureReason::kNone;
        };
    }

    BlockRing::Writer Writer() {
        return [this](const uint8_t* bytes, int64_t n) {
            if (writes.load() == failWriteAt) {
                return FailureReason::kNoSpace;
            }
            stored.insert(stored.end(), bytes, bytes + n);
            ++writes;
            return FailureReason::kNone;
        };
    }
};

}  // namespace

// Every combination that matters: one buffer or several, a last block short
// or whole, a failing read or write at the start, the middle or the end. The
// writer gets exactly the blocks before the first failure, changed by the
// caller and in order, and each failure names its block and its reason.
TEST(BlockRing, BlocksReachTheWriterInOrderUpToTheFirstFailure) {
    struct Case {
        uint64_t total;
        uint64_t block;
        size_t slots;
        int64_t failRead;
        int64_t failWrite;
    };
    for (const Case& c :
         {Case{1000, 100, 3, -1, -1}, Case{1050, 100, 3, -1, -1}, Case{1050, 100, 1, -1, -1},
          Case{99, 100, 2, -1, -1}, Case{1000, 100, 3, 0, -1}, Case{1000, 100, 3, 4, -1},
          Case{1000, 100, 2, 9, -1}, Case{1000, 100, 3, -1, 0}, Case{1000, 100, 3, -1, 5},
          Case{1050, 100, 3, -1, 10}, Case{1000, 100, 3, 6, 2}, Case{1000, 100, 3, 2, 6}}) {
        SCOPED_TRACE(std::to_string(c.total) + " by " + std::to_string(c.block) + " in " +
                     std::to_string(c.slots) + ", read fails at " + std::to_string(c.failRead) +
                     ", write at " + std::to_string(c.failWrite));
        Streams s(c.total, c.block, c.failRead, c.failWrite);
        BlockRing ring(Buffers(c.slots, c.block), c.total, c.block, s.Reader(c.slots), s.Writer());
        ASSERT_TRUE(ring.Started());
        int64_t taken = 0;
        BlockRing::Block block;
        // Taking on after a failed write must end too: the reader gets no
        // buffer back then.
        while (ring.Take(block)) {
            EXPECT_EQ(block.index, taken++);
            for (int64_t i = 0; i < block.count; ++i) {
                ++block.bytes[i];
            }
            ring.Pass();
        }
        ring.Finish();

        const int64_t blocks = static_cast<int64_t>((c.total + c.block - 1) / c.block);
        const bool writeFirst = c.failWrite >= 0 && (c.failRead < 0 || c.failWrite < c.failRead);
        const int64_t wrote = writeFirst ? c.failWrite : c.failRead >= 0 ? c.failRead : blocks;
        const uint64_t storedBytes = std::min(c.total, static_cast<uint64_t>(wrote) * c.block);
        ASSERT_EQ(s.stored.size(), storedBytes);
        for (uint64_t i = 0; i < storedBytes; ++i) {
            ASSERT_EQ(s.stored[i], static_cast<uint8_t>(i % 251 + 1)) << "at " << i;
        }
        EXPECT_FALSE(s.overran) << "a buffer was refilled before it was written";
        EXPECT_EQ(ring.writeFailure().block, writeFirst ? c.failWrite : -1);
        EXPECT_EQ(ring.writeFailure().reason,
                  writeFirst ? FailureReason::kNoSpace : FailureReason::kNone);
        EXPECT_EQ(ring.WriteFailed(), writeFirst);
        if (!writeFirst && c.failRead >= 0) {
            EXPECT_EQ(taken, c.failRead);
            EXPECT_EQ(ring.readFailure().block, c.failRead);
            EXPECT_EQ(ring.readFailure().reason, FailureReason::kInputOutput);
        }
    }
}

// A caller that stops taking blocks part-way (a cancel) leaves the reader
// waiting for a buffer: the ring still ends both threads, and the blocks
// already passed are stored whole first.
TEST(BlockRing, StoppingEarlyStoresWhatWasPassedAndEndsBothThreads) {
    for (int64_t passed : {0, 1, 2, 5}) {
        SCOPED_TRACE(passed);
        Streams s(64 * 100, 100);
        {
            BlockRing ring(Buffers(3, 100), s.total, s.blockBytes, s.Reader(3), s.Writer());
            BlockRing::Block block;
            for (int64_t i = 0; i < passed; ++i) {
                ASSERT_TRUE(ring.Take(block));
                ring.Pass();
            }
        }  // no Finish: the destructor's
        EXPECT_EQ(s.writes.load(), passed);
        EXPECT_EQ(s.stored.size(), static_cast<size_t>(passed) * 100);
        EXPECT_FALSE(s.overran);
    }
}

TEST(BlockRing, AnEmptyStreamHasNoBlocks) {
    Streams s(0, 0);
    BlockRing ring(Buffers(1, 0), 0, 0, s.Reader(1), s.Writer());
    ASSERT_TRUE(ring.Started());
    BlockRing::Block block;
    EXPECT_FALSE(ring.Take(block));
    ring.Finish();
    EXPECT_EQ(s.writes.load(), 0);
}
