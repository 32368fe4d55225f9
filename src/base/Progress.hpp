#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

// How long work (key generation, file transforms, measuring) tells how far it
// has got and learns that it is to stop. The work asks between its blocks,
// on its own thread; the one who started it may ask it to stop from any
// thread. Work given no Progress runs as it always did.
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

// What an operation returns when it stopped because its Progress asked it to;
// apart from the operations' own failure codes.
inline constexpr int32_t kCancelled = -100;
