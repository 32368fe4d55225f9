#include "key/Random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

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

    void Refill() {
        size_t filled = 0;
        while (filled < sizeof(buffer_)) {
            ssize_t got = ::getrandom(buffer_ + filled, sizeof(buffer_) - filled, 0);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw std::runtime_error(std::string("getrandom: ") + std::strerror(errno));
            }
            filled += static_cast<size_t>(got);
        }
        used_ = 0;
    }

private:
    unsigned char buffer_[4096];
    size_t used_ = sizeof(buffer_);
};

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
    if (TestClock()) {
        return TestClock()();
    }
    return static_cast<uint32_t>(std::time(nullptr));
}

}  // namespace

void InitRandomSource() { Kernel().Refill(); }

uint32_t NextRandomDraw() {
    if (TestGenerator()) {
        return TestGenerator()() & 0x7FFFFFFFu;
    }
    return Kernel().Next();
}

uint32_t RandomBelow(uint32_t n) {
    uint32_t t = Now();
    uint32_t r = NextRandomDraw() % n;
    uint32_t s = t + r;  // wraps mod 2^32
    return s % n;
}

void SetRandomGeneratorForTesting(std::function<uint32_t()> generator) {
    TestGenerator() = std::move(generator);
}

void SetClockForTesting(std::function<uint32_t()> clock) { TestClock() = std::move(clock); }
