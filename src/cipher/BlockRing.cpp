/*
 * Streams a fixed number of bytes through a reader thread, the calling thread and a writer thread,
 * which share one set of buffers. Four counters under one mutex, kept so that written_ <= passed_
 * <= taken_ <= read_, decide which stage owns a block, and one condition variable wakes the stages
 * that wait on them. The caller alternates Take and Pass, then calls Finish before it reads the
 * failures, since those two getters take no lock.
 */
#include "cipher/BlockRing.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

// Rounds the block count up: 10 bytes in blocks of 4 give (10 + 3) / 4 = 3 blocks. buffers_ is
// declared before blocks_, so the emptiness test sees the vector already moved in.
BlockRing::BlockRing(std::vector<std::unique_ptr<uint8_t[]>> buffers, uint64_t total,
                     uint64_t blockBytes, Reader reader, Writer writer)
    : buffers_(std::move(buffers)),
      blocks_(blockBytes == 0 || buffers_.empty()
                  ? 0
                  : static_cast<int64_t>((total + blockBytes - 1) / blockBytes)),
      total_(total),
      blockBytes_(blockBytes) {
    if (blocks_ == 0) {
        started_ = !buffers_.empty() || total == 0;
        return;
    }
    try {
        readerThread_ = std::thread([this, r = std::move(reader)] { ReadAll(r); });
        writerThread_ = std::thread([this, w = std::move(writer)] { WriteAll(w); });
        started_ = true;
    } catch (const std::system_error&) {
        Finish();  // no more threads to be had: the one started, if any, ends
    }
}

BlockRing::~BlockRing() {
    Finish();
}

BlockRing::Block BlockRing::BlockAt(int64_t index) const {
    const uint64_t from = static_cast<uint64_t>(index) * blockBytes_;
    // With 3 buffers, block 4 lands in slot 1, where block 1 was. In the 10-byte stream block 2
    // starts at 8 and gets min(4, 2) = 2 bytes.
    const size_t slot = static_cast<size_t>(index) % buffers_.size();
    return {index, buffers_[slot].get(),
            static_cast<int64_t>(std::min(blockBytes_, total_ - from))};
}

void BlockRing::ReadAll(const Reader& reader) {
    const auto slots = static_cast<int64_t>(buffers_.size());
    for (int64_t i = 0; i < blocks_; ++i) {
        {
            // After a failed write no buffer comes free again.
            std::unique_lock<std::mutex> lock(mutex_);
            // Block i reuses the buffer of block i - slots, which must be stored first: with 3
            // buffers, block 3 waits until written_ is 1.
            changed_.wait(lock, [&] {
                return finishing_ || writeFailure_.block >= 0 || i < written_ + slots;
            });
            if (finishing_ || writeFailure_.block >= 0) {
                return;
            }
        }
        const Block block = BlockAt(i);
        const FailureReason why = reader(block.bytes, block.count);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (why != FailureReason::kNone) {
                readFailure_ = {i, why};
            } else {
                read_ = i + 1;
            }
        }
        changed_.notify_all();
        if (why != FailureReason::kNone) {
            return;
        }
    }
}

void BlockRing::WriteAll(const Writer& writer) {
    for (int64_t i = 0; i < blocks_; ++i) {
        {
            // Finishing, the writer still stores every block passed to it.
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return finishing_ || i < passed_; });
            // Holds only when finishing: with passed_ at 3, blocks 1 and 2 are still stored and
            // the loop ends at 3.
            if (i >= passed_) {
                return;
            }
        }
        const Block block = BlockAt(i);
        const FailureReason why = writer(block.bytes, block.count);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (why != FailureReason::kNone) {
                writeFailure_ = {i, why};
            } else {
                written_ = i + 1;
            }
        }
        changed_.notify_all();
        if (why != FailureReason::kNone) {
            return;
        }
    }
}

bool BlockRing::Take(Block& block) {
    if (!started_) {
        return false;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] {
        return taken_ < read_ || taken_ == blocks_ || readFailure_.block == taken_ ||
               writeFailure_.block >= 0;
    });
    // A failed write wins over a block that is ready, whereas a failed read of block 5 still lets
    // blocks 0 to 4 out first.
    if (taken_ >= read_ || writeFailure_.block >= 0) {
        return false;
    }
    block = BlockAt(taken_);
    ++taken_;
    return true;
}

// The buffers of all blocks taken so far now belong to the writer, so the caller must not touch
// them again. A caller that keeps every buffer and calls Take with blocks left would stall all
// three stages.
void BlockRing::Pass() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        passed_ = taken_;
    }
    changed_.notify_all();
}

bool BlockRing::WriteFailed() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return writeFailure_.block >= 0;
}

void BlockRing::Finish() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
    // Joined without the lock, which both threads need to leave their waits. The joinable() tests
    // let the destructor repeat an earlier Finish.
    if (readerThread_.joinable()) {
        readerThread_.join();
    }
    if (writerThread_.joinable()) {
        writerThread_.join();
    }
}
