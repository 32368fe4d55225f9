#pragma once

#include <string.h>

#include <cstddef>

// Key material and pass-phrase copies are overwritten before their memory is
// given back, so they do not linger in freed memory. explicit_bzero is never
// optimised away.
inline void WipeBytes(void* bytes, size_t count) {
    if (count != 0) {
        ::explicit_bzero(bytes, count);
    }
}

// Wipes a buffer when the scope that holds it ends (declare it after the buffer).
class WipedBytesAtExit {
public:
    WipedBytesAtExit() = default;
    WipedBytesAtExit(void* bytes, size_t count) : bytes_(bytes), count_(count) {}
    WipedBytesAtExit(const WipedBytesAtExit&) = delete;
    WipedBytesAtExit& operator=(const WipedBytesAtExit&) = delete;
    WipedBytesAtExit& operator=(WipedBytesAtExit&& other) noexcept {
        bytes_ = other.bytes_;
        count_ = other.count_;
        other.bytes_ = nullptr;
        return *this;
    }
    ~WipedBytesAtExit() {
        if (bytes_ != nullptr) {
            WipeBytes(bytes_, count_);
        }
    }

private:
    void* bytes_ = nullptr;
    size_t count_ = 0;
};
