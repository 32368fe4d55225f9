#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

// How long work (key generation, file transforms, measuring) tells how far it
// has got and learns that it is to stop. The work asks between its blocks,
// on its own thread; the one who started it may ask it to stop from any
// thread. Work given no Progress runs as it always did. An operation stopped
// this way returns its own kCancelled (see ResultCode.hpp).
struct Progress {
    // Called between blocks with the bytes done so far and the total.
    std::function<void(uint64_t done, uint64_t total)> onBlock;
    std::atomic<bool> cancelRequested{false};

    // Reports the bytes done; false when the work is to stop here.
    bool Continue(uint64_t done, uint64_t total) const {
        if (onBlock) {
            onBlock(done, total);
        }
        return !cancelRequested.load(std::memory_order_relaxed);
    }
};
