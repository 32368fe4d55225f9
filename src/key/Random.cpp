#include "key/Random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <stdexcept>

#include "key/RandomTesting.hpp"

namespace {

// Refilled in large pieces: one system call serves a thousand draws.
class KernelRandom {
public:
    uint32_t Next() {
        if (used_ == sizeof(buffer_)) {
            Refill();
        }
        uint32_t value;
        std::memcpy(&value, buffer_ + used_, sizeof value);
        used_ += sizeof value;
        return value & 0x7FFFFFFFu;
    }

    // What is left in the buffer first, then the rest straight from the kernel.
    void Fill(uint32_t* out, size_t count) {
        size_t i = 0;
        for (; i < count && used_ < sizeof(buffer_); ++i) {
            out[i] = Next();
        }
        if (i < count) {
            FillFromKernel(reinterpret_cast<unsigned char*>(out + i), (count - i) * sizeof *out);
            for (; i < count; ++i) {
                out[i] &= 0x7FFFFFFFu;
            }
        }
    }

    void Refill() {
        FillFromKernel(buffer_, sizeof(buffer_));
        used_ = 0;
    }

private:
    static void FillFromKernel(unsigned char* out, size_t size) {
        size_t filled = 0;
        while (filled < size) {
            ssize_t got = ::getrandom(out + filled, size - filled, 0);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw std::runtime_error(std::string("getrandom: ") + std::strerror(errno));
            }
            filled += static_cast<size_t>(got);
        }
    }

    unsigned char buffer_[4096];
    size_t used_ = sizeof(buffer_);
};

// Guards the kernel's buffer and the test seams: every draw takes it.
std::mutex& SourceMutex() {
    static std::mutex mutex;
    return mutex;
}

KernelRandom& Kernel() {
    static KernelRandom kernel;
    return kernel;
}

std::function<uint32_t()>& TestGenerator() {
    static std::function<uint32_t()> generator;
    return generator;
}

std::function<uint32_t()>& TestClock() {
    static std::function<uint32_t()> clock;
    return clock;
}

uint32_t Now() {
    const std::lock_guard lock(SourceMutex());
    if (TestClock()) {
        return TestClock()();
    }
    return static_cast<uint32_t>(std::time(nullptr));
}

}  // namespace

void InitRandomSource() {
    const std::lock_guard lock(SourceMutex());
    Kernel().Refill();
}

uint32_t NextRandomDraw() {
    const std::lock_guard lock(SourceMutex());
    if (TestGenerator()) {
        return TestGenerator()() & 0x7FFFFFFFu;
    }
    return Kernel().Next();
}

void NextRandomDraws(uint32_t* out, size_t count) {
    const std::lock_guard lock(SourceMutex());
    if (TestGenerator()) {
        for (size_t i = 0; i < count; ++i) {
            out[i] = TestGenerator()() & 0x7FFFFFFFu;
        }
        return;
    }
    Kernel().Fill(out, count);
}

uint32_t RandomBelow(uint32_t n) {
    uint32_t t = Now();
    uint32_t r = NextRandomDraw() % n;
    uint32_t s = t + r;  // wraps mod 2^32
    return s % n;
}

void SetRandomGeneratorForTesting(std::function<uint32_t()> generator) {
    const std::lock_guard lock(SourceMutex());
    TestGenerator() = std::move(generator);
}

void SetClockForTesting(std::function<uint32_t()> clock) {
    const std::lock_guard lock(SourceMutex());
    TestClock() = std::move(clock);
}
