#include "cipher/WorkerPool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Runs one job of `wanted` parts and checks that each part ran exactly once,
// all with the same count of parts.
void ExpectEachPartOnce(WorkerPool& pool, int wanted) {
    std::vector<std::atomic<int>> runs(8);
    std::atomic<int> seenParts{0};
    pool.Run(wanted, [&](int part, int parts) {
        runs[static_cast<size_t>(part)] += 1;
        seenParts = parts;
    });
    const int parts = seenParts.load();
    ASSERT_GE(parts, 1);
    ASSERT_LE(parts, wanted < 1 ? 1 : wanted);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(runs[static_cast<size_t>(i)].load(), i < parts ? 1 : 0) << "part " << i;
    }
}

TEST(WorkerPool, EveryPartRunsOnceWhateverTheJobBefore) {
    WorkerPool pool;
    for (int wanted : {1, 3, 2, 3, 1, 4, 0, 2, 4}) {
        ExpectEachPartOnce(pool, wanted);
    }
}

TEST(WorkerPool, CallersOnSeveralThreadsTakeTurns) {
    WorkerPool pool;
    std::atomic<int> inside{0}, most{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c) {
        callers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                pool.Run(3, [&](int part, int) {
                    if (part == 0) {
                        const int now = ++inside;
                        int seen = most.load();
                        while (now > seen && !most.compare_exchange_weak(seen, now)) {
                        }
                        --inside;
                    }
                });
            }
        });
    }
    for (std::thread& t : callers) {
        t.join();
    }
    EXPECT_EQ(most.load(), 1);
}

}  // namespace
