#include "cipher/WorkerPool.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A forked child has only the thread that forked: a pool whose threads were
// started in the parent must still finish every job there.
TEST(WorkerPool, AForkedChildRunsJobsOnItsOwnThread) {
    WorkerPool pool;
    ExpectEachPartOnce(pool, 3);
    const pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        ::alarm(20);  // a job left waiting for threads that are not there ends the child
        int ran = 0;
        pool.Run(3, [&](int, int parts) { ran += parts; });
        ::_exit(ran == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ExpectEachPartOnce(pool, 2);
}

}  // namespace
