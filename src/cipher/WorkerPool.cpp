#include "cipher/WorkerPool.hpp"

#include <unistd.h>

#include <algorithm>
#include <system_error>

WorkerPool::WorkerPool() : owner_(static_cast<int>(::getpid())) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) {
        t.join();
    }
}

void WorkerPool::RunParts(int wanted, PartFn fn, const void* job) {
    if (::getpid() != owner_) {
        // A forked child has none of the parent's threads, and its copies of
        // the locks may be held by threads that do not exist there.
        fn(job, 0, 1);
        return;
    }
    std::lock_guard call(callMutex_);
    // Threads are started on first need and kept for every later job.
    const size_t workers = static_cast<size_t>(std::max(wanted, 1) - 1);
    while (threads_.size() < workers) {
        try {
            const int worker = static_cast<int>(threads_.size());
            uint64_t seen;
            {
                std::lock_guard lock(mutex_);
                seen = generation_;  // a new thread waits for the next job
            }
            threads_.emplace_back([this, worker, seen] { Work(worker, seen); });
        } catch (const std::system_error&) {
            break;  // the parts that have a thread still cover the job
        }
    }
    const int parts = static_cast<int>(std::min(workers, threads_.size())) + 1;
    if (parts > 1) {
        {
            std::lock_guard lock(mutex_);
            fn_ = fn;
            job_ = job;
            parts_ = parts;
            pending_ = parts - 1;
            ++generation_;
        }
        wake_.notify_all();
    }
    fn(job, 0, parts);
    if (parts > 1) {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [this] { return pending_ == 0; });
    }
}

void WorkerPool::Work(int worker, uint64_t seen) {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) {
            return;
        }
        seen = generation_;
        const int part = worker + 1;
        if (part >= parts_) {
            continue;  // this job needs fewer threads
        }
        const PartFn fn = fn_;
        const void* job = job_;
        const int parts = parts_;
        lock.unlock();
        fn(job, part, parts);
        lock.lock();
        if (--pending_ == 0) {
            finished_.notify_one();
        }
    }
}
