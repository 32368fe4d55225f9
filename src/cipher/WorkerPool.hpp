#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// A few threads, started once and kept, that share out one job at a time with
// the thread that asks. Any thread may ask; a second caller waits until the
// first job is done. In a forked child every job runs whole on the caller.
class WorkerPool {
public:
    WorkerPool();
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs job(part, parts) for every part from 0 to parts - 1 and returns when
    // all are done; part 0 runs on the calling thread. `wanted` parts at most:
    // fewer when no more threads can be started. The job must not throw.
    template <typename Job>
    void Run(int wanted, const Job& job) {
        RunParts(wanted, &CallJob<Job>, &job);
    }

private:
    using PartFn = void (*)(const void* job, int part, int parts);

    template <typename Job>
    static void CallJob(const void* job, int part, int parts) {
        (*static_cast<const Job*>(job))(part, parts);
    }

    void RunParts(int wanted, PartFn fn, const void* job);
    void Work(int worker, uint64_t seen);

    std::mutex callMutex_;  // one job at a time
    std::mutex mutex_;      // guards everything below
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::vector<std::thread> threads_;
    uint64_t generation_ = 0;  // counts the jobs handed out
    PartFn fn_ = nullptr;
    const void* job_ = nullptr;
    int parts_ = 0;
    int pending_ = 0;  // worker parts of the current job not yet done
    bool stopping_ = false;
    const int owner_;  // the process the threads belong to
};
