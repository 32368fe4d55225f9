/*
 * Serves 31-bit random draws from a buffer filled by getrandom, or from a caller's function when
 * one was given. Kernel does no locking itself, so the public methods take the mutex before they
 * reach it or the two functions. RandomBelow reads the clock and draws under two separate locks,
 * so another thread's draw may come between them.
 */
#include "key/Random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace {

constexpr uint32_t kDrawMask = 0x7FFFFFFFu;

}  // namespace

// Refilled in large pieces: one system call serves a thousand draws.
class RandomSource::Kernel {
public:
    uint32_t Next() {
        // The buffer holds a whole number of 4-byte values, so used_ lands exactly on its end and
        // no draw straddles a refill.
        if (used_ == sizeof(buffer_)) {
            Refill();
        }
        uint32_t value;
        std::memcpy(&value, buffer_ + used_, sizeof value);
        used_ += sizeof value;
        return value & kDrawMask;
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
                out[i] &= kDrawMask;
            }
        }
    }

    void Refill() {
        FillFromKernel(buffer_, sizeof(buffer_));
        // Reset only after the fill: if the kernel fails during Next, used_ stays at the end and
        // the next draw tries again.
        used_ = 0;
    }

private:
    static void FillFromKernel(unsigned char* out, size_t size) {
        size_t filled = 0;
        while (filled < size) {
            const ssize_t got = ::getrandom(out + filled, size - filled, 0);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw std::runtime_error(std::string("getrandom: ") + std::strerror(errno));
            }
            // getrandom may deliver fewer bytes than asked for; the loop then requests the
            // remainder.
            filled += static_cast<size_t>(got);
        }
    }

    unsigned char buffer_[4096];
    // Starts out spent, so the first draw fills the buffer even without Init.
    size_t used_ = sizeof(buffer_);
};

RandomSource::RandomSource() : kernel_(std::make_unique<Kernel>()) {}

RandomSource::RandomSource(Values generator, Values clock)
    : generator_(std::move(generator)), clock_(std::move(clock)) {}

RandomSource::~RandomSource() = default;

void RandomSource::Init() {
    const std::lock_guard lock(mutex_);
    if (kernel_) {
        kernel_->Refill();
    }
}

uint32_t RandomSource::Draw() {
    const std::lock_guard lock(mutex_);
    return kernel_ ? kernel_->Next() : generator_() & kDrawMask;
}

void RandomSource::Draws(uint32_t* out, size_t count) {
    const std::lock_guard lock(mutex_);
    if (kernel_) {
        kernel_->Fill(out, count);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        out[i] = generator_() & kDrawMask;
    }
}

uint32_t RandomSource::Now() {
    const std::lock_guard lock(mutex_);
    return clock_ ? clock_() : static_cast<uint32_t>(std::time(nullptr));
}

RandomSource& SharedRandomSource() {
    static RandomSource shared;
    return shared;
}

uint32_t RandomBelow(RandomSource& random, uint32_t n) {
    const uint32_t t = random.Now();
    const uint32_t r = random.Draw() % n;
    // For n = 10, t = 4294967295 and r = 3, s wraps to 2 and the result is 2, where the unwrapped
    // sum would give 8.
    const uint32_t s = t + r;  // wraps mod 2^32
    return s % n;
}
