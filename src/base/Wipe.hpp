#pragma once

#include <string.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "base/Text.hpp"

// Key material and pass-phrase copies are overwritten before their memory is
// given back, so they do not linger in freed memory. explicit_bzero is never
// optimised away.
inline void WipeBytes(void* bytes, size_t count) {
    if (count != 0) {
        ::explicit_bzero(bytes, count);
    }
}

inline void Wipe(Text& text) {
    WipeBytes(text.data(), text.size());
    text.clear();
}

// Wipes a text when the scope that holds it ends.
class WipedAtExit {
public:
    explicit WipedAtExit(Text& text) : text_(text) {}
    ~WipedAtExit() { Wipe(text_); }
    WipedAtExit(const WipedAtExit&) = delete;
    WipedAtExit& operator=(const WipedAtExit&) = delete;

private:
    Text& text_;
};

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

// Bytes that hold key material, wiped before their memory is given back or
// reused.
class SecretBytes {
public:
    SecretBytes() = default;
    SecretBytes(SecretBytes&& other) noexcept : bytes_(std::exchange(other.bytes_, {})) {}
    SecretBytes& operator=(SecretBytes&& other) noexcept {
        if (this != &other) {
            WipeBytes(bytes_.data(), bytes_.size());
            bytes_ = std::exchange(other.bytes_, {});
        }
        return *this;
    }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes() { WipeBytes(bytes_.data(), bytes_.size()); }

    // `count` zero bytes in place of what was held; false, and nothing held,
    // when there is no memory for them.
    bool Allocate(size_t count) noexcept {
        *this = SecretBytes();
        try {
            bytes_.resize(count);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    std::span<const uint8_t> span() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};
