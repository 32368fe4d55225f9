#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/FailureReason.hpp"

// Passes the blocks of a stream through three stages at once: a reader
// thread fills the next blocks, the caller changes one in place, a writer
// thread stores the ones before it. A few buffers go round, so the memory
// stays a few blocks whatever the length.
//
// Each stage keeps the order of the blocks and stops at its first failure;
// the reader never runs more than the ring's size ahead of the writer. The
// destructor stops both threads and waits for them, so neither outlives the
// ring.
class BlockRing {
public:
    // Fills (or stores) `n` bytes of the next block; kNone when all of them
    // went, otherwise what stood in the way. Called on the ring's own threads,
    // one block after another.
    using Reader = std::function<FailureReason(uint8_t* bytes, int64_t n)>;
    using Writer = std::function<FailureReason(const uint8_t* bytes, int64_t n)>;

    // A stage's first failure: at which block, and why. `block` is -1 while
    // there is none.
    struct Failure {
        int64_t block = -1;
        FailureReason reason = FailureReason::kNone;
    };

    struct Block {
        int64_t index = 0;
        uint8_t* bytes = nullptr;
        int64_t count = 0;
    };

    // `total` bytes in blocks of `blockBytes` (the last may be shorter), held
    // in `buffers`, each of at least `blockBytes` (one is enough; more let the
    // stages overlap). The threads start at once.
    BlockRing(std::vector<std::unique_ptr<uint8_t[]>> buffers, uint64_t total, uint64_t blockBytes,
              Reader reader, Writer writer);
    ~BlockRing();
    BlockRing(const BlockRing&) = delete;
    BlockRing& operator=(const BlockRing&) = delete;

    // Whether both threads run; when not, Take gives nothing.
    [[nodiscard]] bool Started() const { return started_; }
    [[nodiscard]] size_t Slots() const { return buffers_.size(); }

    // Waits for the next block read, in order. False when there is none: all
    // were taken, its read failed (readFailure() tells which), or a write
    // failed, after which no block goes on.
    [[nodiscard]] bool Take(Block& block);
    // Hands the block taken last to the writer.
    void Pass();
    // Whether a write has failed so far.
    [[nodiscard]] bool WriteFailed() const;
    // No more blocks: the writer stores the ones passed to it, the reader
    // stops, and both threads end. Called by the destructor too.
    void Finish();

    // After Finish.
    [[nodiscard]] Failure readFailure() const { return readFailure_; }
    [[nodiscard]] Failure writeFailure() const { return writeFailure_; }

private:
    void ReadAll(const Reader& reader);
    void WriteAll(const Writer& writer);
    [[nodiscard]] Block BlockAt(int64_t index) const;

    std::vector<std::unique_ptr<uint8_t[]>> buffers_;
    const int64_t blocks_;
    const uint64_t total_;
    const uint64_t blockBytes_;

    mutable std::mutex mutex_;  // guards everything below
    std::condition_variable changed_;
    int64_t read_ = 0;     // blocks read whole
    int64_t taken_ = 0;    // blocks the caller took
    int64_t passed_ = 0;   // blocks handed to the writer
    int64_t written_ = 0;  // blocks stored whole; their buffers are free again
    bool finishing_ = false;
    Failure readFailure_;
    Failure writeFailure_;

    bool started_ = false;
    std::thread readerThread_;
    std::thread writerThread_;
};
